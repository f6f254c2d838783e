/*
 * Fills the buffer from getrandom and, if that stops early, lets ReadUrandom supply just the
 * missing tail.
 */
#include "platform/secure_random.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {
namespace {

bool ReadUrandom(unsigned char* out, size_t size) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == size;
}

}  // namespace

bool SecureRandomBytes(void* out, size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < size) {
    // With flags 0 the call waits until the kernel's source is seeded; large requests may come
    // back short, hence the loop.
    const ssize_t n = ::getrandom(bytes + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == size || ReadUrandom(bytes + done, size - done)) return true;
  // Clears the random part too, so a failed call leaves no half-filled result.
  std::memset(out, 0, size);
  return false;
}

}  // namespace platform
