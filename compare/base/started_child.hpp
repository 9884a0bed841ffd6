// A program that run_child has forked, until it is reaped: its process
// group, the kernel's notice of its exit, and its resource use.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "base/child_process.hpp"
#include "base/owned_descriptor.hpp"

namespace pi_compare {

// Should anything throw before the child is reaped, the destructor ends its
// group and reaps it, so no process is left behind.
class started_child {
 public:
  // Without an exit notice from the kernel (kernels before 5.3, or no
  // descriptor left for it), how often to look whether the program is gone.
  static constexpr std::chrono::milliseconds exit_check_period{5};

  explicit started_child(pid_t pid);
  started_child(const started_child&) = delete;
  started_child& operator=(const started_child&) = delete;
  started_child(started_child&&) = delete;
  started_child& operator=(started_child&&) = delete;
  ~started_child();

  // Readable once the program has exited; -1 without one.
  [[nodiscard]] int exit_notice() const { return exit_notice_.get(); }

  // Whether the program has exited, leaving it unreaped: as a zombie it
  // keeps its process group's number from being reused until we kill the
  // group.
  [[nodiscard]] bool exited() const;

  void signal_group(int signal) const;

  // Asks the group to end, gives it a moment, then kills it.
  void end_group() const;

  // Kills what is left of the group, then reaps the program into result:
  // its status and its resource use. Throws std::system_error when it
  // cannot wait for it.
  void reap(child_result& result, const std::string& path);

 private:
  pid_t pid_;
  owned_descriptor exit_notice_;
  bool reaped_ = false;
};

}  // namespace pi_compare
