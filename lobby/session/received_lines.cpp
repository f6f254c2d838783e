#include "lobby/session/received_lines.h"

#include <algorithm>

namespace palvestrine {

void ReceivedLines::Consult() {
  if (consulted_ || line_.size() <= checkBytes_) return;
  consulted_ = true;
  limit_ = keep_(line_);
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
  Consult();
  const bool fits = Length() <= maxLineBytes_;
  if (fits && !line_.empty()) lines.push_back({line_, dropped_});
  line_.clear();
  dropped_ = 0;
  limit_ = std::string::npos;
  consulted_ = false;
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
    Consult();
    if (lf == std::string_view::npos) return Length() <= maxLineBytes_;
    // A complete line is measured without its CR.
    if (!Finish(lines)) return false;
    bytes.remove_prefix(lf + 1);
  }
  return true;
}

}  // namespace palvestrine
