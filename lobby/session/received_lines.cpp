#include "lobby/session/received_lines.h"

#include <algorithm>

namespace palvestrine {

size_t ReceivedLines::LengthBeforeItsEnd() const {
  const char last = dropped_ > 0 ? lastDropped_ : (line_.empty() ? 0 : line_.back());
  return Length() - (last == '\r' ? 1 : 0);
}

void ReceivedLines::Consult(bool atEnd) {
  if (consulted_ || line_.size() <= (atEnd ? checkBytes_ : askAt_)) return;
  const std::optional<size_t> keep = keep_(line_);
  if (!keep) {
    // Asked again once the line has doubled: a line whose words run long
    // costs its reading a few times its length, not its length squared.
    askAt_ = 2 * line_.size();
    return;
  }
  consulted_ = true;
  limit_ = *keep;
  if (limit_ >= line_.size()) return;
  dropped_ += line_.size() - limit_;
  lastDropped_ = line_.back();
  line_.resize(limit_);
}

bool ReceivedLines::Finish(std::vector<ReceivedLine>& lines) {
  // One trailing CR goes, wherever it sits.
  if (dropped_ > 0 && lastDropped_ == '\r') {
    --dropped_;
  } else if (dropped_ == 0 && !line_.empty() && line_.back() == '\r') {
    line_.pop_back();
  }
  Consult(true);
  const bool fits = Length() <= maxLineBytes_;
  if (fits && !line_.empty()) lines.push_back({line_, dropped_});
  line_.clear();
  dropped_ = 0;
  limit_ = std::string::npos;
  consulted_ = false;
  askAt_ = checkBytes_;
  return fits;
}

bool ReceivedLines::Take(std::string_view bytes, std::vector<ReceivedLine>& lines) {
  while (!bytes.empty()) {
    const size_t lf = bytes.find('\n');
    const std::string_view part = bytes.substr(0, lf);
    const size_t kept = std::min(part.size(), limit_ - std::min(limit_, line_.size()));
    line_.append(part.data(), kept);
    if (kept < part.size()) {
      dropped_ += part.size() - kept;
      lastDropped_ = part.back();
    }
    Consult(false);
    if (lf == std::string_view::npos) return LengthBeforeItsEnd() <= maxLineBytes_;
    // A complete line is measured without its CR.
    if (!Finish(lines)) return false;
    bytes.remove_prefix(lf + 1);
  }
  return true;
}

}  // namespace palvestrine
