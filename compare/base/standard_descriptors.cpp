// Fills closed standard descriptors with /dev/null.
#include "base/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pi_compare {

bool ensure_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Not close-on-exec: these are the standard streams the programs we
    // start inherit.
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0) return false;
    // The lowest free number is taken, and every lower one is open by now.
    if (opened != fd) {
      const bool moved = dup2(opened, fd) == fd;
      close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

}  // namespace pi_compare
