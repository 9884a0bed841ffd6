// Staged writing, and the checks that let an export path fail before a sweep
// rather than after it.
#include "base/output_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

#include "base/system_errors.hpp"
#include "base/typed_text.hpp"

namespace pi_compare {
namespace {

namespace fs = std::filesystem;

constexpr char symbolic_link_words[] = "a symbolic link";

// Symbolic links are followed, so that the file they name is replaced and
// the link stays.
std::string resolved(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical.string();
}

std::string directory_of(const std::string& path) {
  const std::string dir = fs::path(path).parent_path().string();
  return dir.empty() ? "." : dir;
}

// Hidden, and short enough for any file system's name limit.
std::string hidden_name(const std::string& path) {
  constexpr std::size_t longest_kept_name = 200;
  return "." + fs::path(path).filename().string().substr(0, longest_kept_name) +
         ".";
}

// ".NAME.PID.XXXXXX" beside the path: the process id tells whether the
// pi_compare that made it is still there.
std::string temporary_template(const std::string& path) {
  return directory_of(path) + "/" + hidden_name(path) +
         std::to_string(getpid()) + ".XXXXXX";
}

// The process that made a temporary of path called `name`, or 0 when the
// name is not one of path's temporaries.
pid_t maker_of(const std::string& name, const std::string& path) {
  const std::string prefix = hidden_name(path);
  constexpr std::size_t suffix = 7;  // ".XXXXXX"
  if (name.size() <= prefix.size() + suffix ||
      name.compare(0, prefix.size(), prefix) != 0 ||
      name[name.size() - suffix] != '.') {
    return 0;
  }
  const auto maker = whole_number<pid_t>(
      name.substr(prefix.size(), name.size() - suffix - prefix.size()));
  return maker && *maker > 0 ? *maker : 0;
}

// "what (the system's reason)", for a step that failed with errno.
std::string with_reason(const std::string& what) {
  return what + " (" + system_reason(errno) + ")";
}

mode_t mode_for_new_files() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666U & ~static_cast<unsigned>(mask));
}

bool write_every_byte(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = EIO;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Why a picked name cannot be written, from what stands under it, or "".
std::string picked_name_problem(const std::string& path) {
  const std::string other = not_a_regular_file(path);
  if (other.empty()) return {};
  return other + " stands where pi_compare writes its own file" +
         (other == symbolic_link_words ? ", and is not followed" : "") +
         ": remove it";
}

std::string target_problem(const std::string& path, file_name name) {
  struct stat existing {};
  if (name == file_name::picked) {
    if (std::string problem = picked_name_problem(path); !problem.empty()) {
      return problem;
    }
    const staged_file probe(path, staging::unnamed, file_name::picked);
    return probe.error();
  }
  const std::string target = resolved(path);
  if (stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return "it is a directory";
    if (access(target.c_str(), W_OK) != 0) {
      return with_reason("the file is not writable");
    }
    // A device or a pipe is written in place: opening it now could block
    // or throw away what it holds.
    if (!S_ISREG(existing.st_mode)) return {};
  } else if (errno == ENOTDIR) {
    return directory_of(target) + " is not a directory";
  } else if (errno != ENOENT) {
    return system_reason(errno);
  }
  // Creating the temporary, and dropping it again, is the only check that
  // holds on every file system and for every user (root included).
  const staged_file probe(path);
  return probe.error();
}

bool same_file(const std::string& left, const std::string& right) {
  std::error_code error;
  if (fs::equivalent(left, right, error) && !error) return true;
  const fs::path left_path = fs::weakly_canonical(left, error);
  if (error) return false;
  const fs::path right_path = fs::weakly_canonical(right, error);
  return !error && left_path == right_path;
}

std::string path_with_contents(const export_target& target) {
  return target.holds.empty() ? target.path
                              : target.path + " (" + target.holds + ")";
}

// The hidden temporaries of path that a pi_compare no longer running
// left, removed. The path is resolved already.
void remove_stale_temporaries(const std::string& path) {
  std::error_code error;
  for (fs::directory_iterator entry(directory_of(path), error), end;
       !error && entry != end; entry.increment(error)) {
    const pid_t maker = maker_of(entry->path().filename().string(), path);
    if (maker <= 0 || maker == getpid() || kill(maker, 0) == 0 ||
        errno != ESRCH) {
      continue;
    }
    const std::string stale = entry->path().string();
    const owned_descriptor fd(
        open(stale.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    // Ours only: a regular file of this user that no writer holds locked.
    if (fd.is_open() && fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == geteuid() && flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      unlink(stale.c_str());
    }
  }
}

}  // namespace

std::string not_a_regular_file(const std::string& path) {
  struct stat existing {};
  if (lstat(path.c_str(), &existing) != 0 || S_ISREG(existing.st_mode)) {
    return {};
  }
  return S_ISLNK(existing.st_mode)
             ? symbolic_link_words
             : "something other than a regular file (a folder, a FIFO or a "
               "device)";
}

std::string check_export_targets(const std::vector<export_target>& targets) {
  for (const export_target& target : targets) {
    if (target.to_stdout()) continue;
    const std::string problem = target_problem(target.path, target.name);
    if (!problem.empty()) {
      return fmt::format("{}: cannot write {}: {}", target.option,
                         path_with_contents(target), problem);
    }
  }
  for (std::size_t k = 0; k < targets.size(); ++k) {
    for (std::size_t j = k + 1; j < targets.size(); ++j) {
      const export_target& first = targets[k];
      const export_target& second = targets[j];
      if (first.to_stdout() && second.to_stdout()) {
        return fmt::format(
            "{} and {} both write to standard output (-): give all but one "
            "of them a file",
            first.option, second.option);
      }
      if (!first.to_stdout() && !second.to_stdout() &&
          same_file(first.path, second.path)) {
        return fmt::format(
            "{} {} and {} {} name the same file: give each export its own",
            first.option, path_with_contents(first), second.option,
            path_with_contents(second));
      }
    }
  }
  return {};
}

staged_file::staged_file(const std::string& path, staging how, file_name name)
    : path_(name == file_name::given ? resolved(path) : path) {
  struct stat existing {};
  const bool exists = name == file_name::given
                          ? stat(path_.c_str(), &existing) == 0
                          : lstat(path_.c_str(), &existing) == 0;
  if (exists && name == file_name::picked) {
    error_ = picked_name_problem(path_);
    if (!error_.empty()) return;
  }
  if (exists && S_ISDIR(existing.st_mode)) {
    error_ = "it is a directory";
    return;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    in_place_ = true;
    writing_path_ = path_;
    descriptor_.reset(
        open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (!descriptor_.is_open()) fail();
    return;
  }
  remove_stale_temporaries(path_);
  // A replaced file keeps its permissions; a new one gets the usual ones
  // rather than the temporary's owner-only mode.
  const mode_t mode = exists ? existing.st_mode & 07777U : mode_for_new_files();
  if (how == staging::unnamed && open_unnamed(mode)) return;
  if (open_named() && fchmod(descriptor_.get(), mode) != 0) fail();
}

// False, touching nothing, where the file system has no unnamed files.
bool staged_file::open_unnamed(mode_t mode) {
  descriptor_.reset(open(directory_of(path_).c_str(),
                         O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  unnamed_ = descriptor_.is_open();
  return unnamed_;
}

bool staged_file::open_named() {
  std::string name = temporary_template(path_);
  descriptor_.reset(mkostemp(name.data(), O_CLOEXEC));
  if (!descriptor_.is_open()) {
    error_ = with_reason("no file can be created in " + directory_of(path_));
    return false;
  }
  writing_path_ = name;
  // Held until the descriptor closes, so that no other pi_compare takes
  // it for stale while it is written.
  flock(descriptor_.get(), LOCK_EX | LOCK_NB);
  return true;
}

staged_file::~staged_file() {
  descriptor_.reset();
  if (!committed_ && !in_place_ && !writing_path_.empty()) {
    unlink(writing_path_.c_str());
  }
}

void staged_file::fail() {
  if (error_.empty()) error_ = system_reason(errno);
}

bool staged_file::write(std::string_view text) {
  if (!ok()) return false;
  if (!write_every_byte(descriptor_.get(), text)) fail();
  return ok();
}

// The finished unnamed file gets a temporary's name, to be renamed over
// the path: a kill between the two leaves a whole file under a name that
// the next write removes.
bool staged_file::link_unnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor_.get());
  // The name is drawn here, not made by mkostemp: a file made only to
  // learn a free name would stand empty under it until unlinked, and a kill
  // in between would leave it. linkat fails should the name be taken.
  static std::random_device entropy;
  static constexpr std::string_view letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_template(path_);
    for (std::size_t k = name.size() - 6; k < name.size(); ++k) {
      name[k] = letters[entropy() % letters.size()];
    }
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      writing_path_ = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  error_ = with_reason("cannot give the finished file a name");
  return false;
}

bool staged_file::commit() {
  if (!ok()) return false;
  // Without the flush a crash soon after the rename could leave an empty
  // file where the old one was.
  if (!in_place_ && fsync(descriptor_.get()) != 0) fail();
  if (ok() && unnamed_) link_unnamed();
  if (!descriptor_.close()) fail();
  if (ok() && !in_place_ &&
      std::rename(writing_path_.c_str(), path_.c_str()) != 0) {
    error_ = with_reason("cannot rename the finished file into place");
  }
  committed_ = ok();
  return committed_;
}

std::string write_whole_file(const std::string& path, std::string_view text,
                             file_name name) {
  staged_file file(path, staging::unnamed, name);
  file.write(text);
  file.commit();
  return file.error();
}

std::string write_standard_output(std::string_view text) {
  return write_every_byte(STDOUT_FILENO, text) ? std::string()
                                               : system_reason(errno);
}

}  // namespace pi_compare
