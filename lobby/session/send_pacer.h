#pragma once
// Keeps what the client sends on its own under a lobby server's flood limit.
// The real server cuts a user account that sends more than 2,000 bytes a
// second over 10 s (20,000 bytes in 10 s); the lines the client sends without
// the player asking (a rank request for each user of a login burst) go out
// only while the bytes written in the last window, every line counted, leave
// them room in half of that. The other half is the player's and the
// protocol's own lines, which never wait.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace palvestrine {

class SendPacer {
 public:
  // At most `windowBytes` of paced lines' bytes and the rest together in any
  // `windowMs`.
  SendPacer(int64_t windowMs, size_t windowBytes) : windowMs_(windowMs), windowBytes_(windowBytes) {}

  // Whether a paced line of `bytes` (its LF counted) may be written at
  // `nowMs`: true for any line when nothing was written in the window, so
  // that a line longer than the budget still goes out, alone.
  bool Allows(int64_t nowMs, size_t bytes);
  // Counts `bytes` written at `nowMs` (a paced line or any other).
  void Wrote(int64_t nowMs, size_t bytes);
  // The bytes written in the window that ends at `nowMs`.
  size_t WindowBytes(int64_t nowMs);

 private:
  // Drops what was written before the window that ends at `nowMs`.
  void Expire(int64_t nowMs);

  int64_t windowMs_;
  size_t windowBytes_;
  // Bytes written per tenth of the window, oldest first: a few dozen
  // entries however many lines go out.
  std::deque<std::pair<int64_t, size_t>> slices_;
  size_t inWindow_ = 0;
};

}  // namespace palvestrine
