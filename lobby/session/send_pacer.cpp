/*
 * Keeps a running total of bytes over a sliding window, grouped into numbered time slices; queries
 * and writes first expire old slices, so times must not run backwards.
 */
#include "lobby/session/send_pacer.h"

#include <algorithm>

namespace palvestrine {

void SendPacer::Expire(int64_t nowMs) {
  // A slice counts until the whole of it is older than the window.
  const int64_t slice = std::max<int64_t>(1, windowMs_ / 10);
  // With a 10,000 ms window, slice 3 covers 3,000 to 3,999 ms and is dropped from 14,000 on.
  while (!slices_.empty() && (slices_.front().first + 1) * slice + windowMs_ <= nowMs) {
    inWindow_ -= slices_.front().second;
    slices_.pop_front();
  }
}

size_t SendPacer::WindowBytes(int64_t nowMs) {
  Expire(nowMs);
  return inWindow_;
}

bool SendPacer::Allows(int64_t nowMs, size_t bytes) {
  const size_t written = WindowBytes(nowMs);
  return written == 0 || written + bytes <= windowBytes_;
}

void SendPacer::Wrote(int64_t nowMs, size_t bytes) {
  Expire(nowMs);
  const int64_t slice = nowMs / std::max<int64_t>(1, windowMs_ / 10);
  if (slices_.empty() || slices_.back().first != slice) slices_.emplace_back(slice, 0);
  slices_.back().second += bytes;
  inWindow_ += bytes;
}

}  // namespace palvestrine
