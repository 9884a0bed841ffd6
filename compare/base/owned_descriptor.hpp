// A file descriptor closed by its owner however the owner's scope ends, an
// exception included.
#pragma once

#include <unistd.h>

#include <utility>

namespace pi_compare {

class owned_descriptor {
 public:
  owned_descriptor() = default;
  explicit owned_descriptor(int fd) : fd_(fd) {}
  owned_descriptor(owned_descriptor&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)) {}
  owned_descriptor& operator=(owned_descriptor&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  owned_descriptor(const owned_descriptor&) = delete;
  owned_descriptor& operator=(const owned_descriptor&) = delete;
  ~owned_descriptor() { reset(); }

  // -1 when none is held.
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool is_open() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // For a descriptor whose last write may only fail at its close (a file
  // on a network file system): false, with errno set, when close did.
  bool close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace pi_compare
