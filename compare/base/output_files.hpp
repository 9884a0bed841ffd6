// Files written whole or not at all: an export goes to a temporary name
// beside its path and is renamed over it only once complete, so a failed or
// interrupted write leaves the old file as it was; and every export path is
// checked before anything runs.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/owned_descriptor.hpp"

namespace pi_compare {

// Whose name a file is written under: one the user gave, where a link is
// followed so that the file it names is replaced and the link stays; or one
// pi_compare picked in a folder that others may write to (a Slurm task's
// file in --out), where a link or anything but a regular file is refused,
// neither followed nor written into, and the finished file is renamed over
// whatever stands there by then.
enum class file_name { given, picked };

struct export_target {
  std::string option;  // as the user wrote it: "--json"
  std::string path;    // "-" for standard output
  std::string holds;   // "" or what the file is when the option names
                       // another one: "the plot's gnuplot script"
  file_name name = file_name::given;

  [[nodiscard]] bool to_stdout() const { return path == "-"; }
};

// What stands at path in a folder others may write to, a link not
// followed: "a symbolic link", "something other than a regular file (...)",
// or "" for a regular file or nothing. Only a regular file is read or
// written there, so that a link names nothing outside and a FIFO holds
// nothing up.
std::string not_a_regular_file(const std::string& path);

// The first usage problem with the targets, naming the option and the path,
// or "": each file must be writable, no two may name the same file, and at
// most one may be standard output.
std::string check_export_targets(const std::vector<export_target>& targets);

// How a staged file is kept until it is complete.
enum class staging {
  // Without a name where the file system allows (O_TMPFILE): a kill
  // leaves nothing; the finished file is linked in and renamed over the
  // path. Elsewhere as for `named`.
  unnamed,
  // Under a hidden name beside the path, ".NAME.PID.XXXXXX", locked while
  // it is written, for another program to write to it (gnuplot).
  named,
};

// A file being written beside its path, which takes the path's name at
// commit. A given path that names something other than a regular file or
// nothing (a device, a pipe) is written in place; a picked one is refused.
// Whatever does not reach commit is removed; and since a kill leaves no chance
// for that, every staged file first removes the hidden temporaries of its path
// that a pi_compare no longer running left (one whose process is gone and whose
// lock nobody holds).
class staged_file {
 public:
  explicit staged_file(const std::string& path, staging how = staging::unnamed,
                       file_name name = file_name::given);
  ~staged_file();
  staged_file(const staged_file&) = delete;
  staged_file& operator=(const staged_file&) = delete;
  staged_file(staged_file&&) = delete;
  staged_file& operator=(staged_file&&) = delete;

  [[nodiscard]] bool ok() const { return error_.empty(); }
  // Why it failed, in the system's words ("File too large"), or "".
  [[nodiscard]] const std::string& error() const { return error_; }
  // Where the content goes until commit, for another program to write:
  // "" for an unnamed file.
  [[nodiscard]] const std::string& writing_path() const {
    return writing_path_;
  }

  bool write(std::string_view text);
  // Flushes the file to the disk and gives it its name; false, with the old
  // file untouched, when anything failed.
  bool commit();

 private:
  void fail();  // keeps the first reason, from errno
  bool open_unnamed(mode_t mode);
  bool open_named();
  bool link_unnamed();

  std::string path_;
  std::string writing_path_;
  owned_descriptor descriptor_;
  bool in_place_ = false;
  bool unnamed_ = false;
  bool committed_ = false;
  std::string error_;
};

// text written to path whole or not at all: "" or why not.
std::string write_whole_file(const std::string& path, std::string_view text,
                             file_name name = file_name::given);

// All of text on standard output: "" or why not ("Broken pipe").
std::string write_standard_output(std::string_view text);

}  // namespace pi_compare
