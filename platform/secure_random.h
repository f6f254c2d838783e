#pragma once
// Bytes from the operating system's cryptographically secure random source.

#include <cstddef>

namespace platform {

// Fills `out` with `size` random bytes (getrandom, or /dev/urandom where the
// call is missing). Returns false only when neither source answers; `out` is
// then left zeroed.
bool SecureRandomBytes(void* out, size_t size);

}  // namespace platform
