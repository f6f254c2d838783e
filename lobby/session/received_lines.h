#pragma once
// The received byte stream cut into lines, on the connection's thread. A line
// may be cut short as it arrives: once it passes `checkBytes`, `keep` says how
// much of it is worth keeping, and the bytes past that are counted, not
// stored, until its end. A hostile server's lines of half a megabyte so cost
// the main thread what their kept beginning costs, and this buffer what one
// kept line holds. The same stream gives the same lines however it is cut
// into receives.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvestrine {

struct ReceivedLine {
  // The line without its LF and one trailing CR (its beginning when cut).
  std::string text;
  // The bytes of the line after `text` that were not kept (0: whole).
  size_t dropped = 0;
};

class ReceivedLines {
 public:
  // The most leading bytes of a line to keep, given at least its first
  // `checkBytes` (std::string::npos keeps it whole); nullopt while what has
  // arrived does not tell yet. An answer must not depend on how much of the
  // line it was given: it is asked again once the line has doubled, and at
  // the line's end (where nullopt keeps it whole).
  using KeepRule = std::optional<size_t> (*)(std::string_view line);

  ReceivedLines(size_t maxLineBytes, size_t checkBytes, KeepRule keep)
      : maxLineBytes_(maxLineBytes), checkBytes_(checkBytes), keep_(keep), askAt_(checkBytes) {}

  // Cuts `bytes` into lines appended to `lines` (empty lines are skipped);
  // the bytes after the last LF wait for the next call. False when a line is
  // longer than maxLineBytes (counting what was not kept): the lines before
  // it are in `lines`, the rest is not read.
  bool Take(std::string_view bytes, std::vector<ReceivedLine>& lines);
  // Bytes of a line not ended yet have arrived.
  bool Holding() const { return !line_.empty() || dropped_ > 0; }

 private:
  // The line so far, as received: what is kept and what is not.
  size_t Length() const { return line_.size() + dropped_; }
  // The unended line's length as its end will measure it: a CR last may be
  // the one that goes.
  size_t LengthBeforeItsEnd() const;
  // Asks the rule once the line is long enough, and cuts what it holds.
  void Consult(bool atEnd);
  // Appends the complete line; false when it is too long.
  bool Finish(std::vector<ReceivedLine>& lines);

  size_t maxLineBytes_;
  size_t checkBytes_;
  KeepRule keep_;
  std::string line_;
  size_t dropped_ = 0;
  // The most of the line kept (the rule's answer); unbounded until asked.
  size_t limit_ = std::string::npos;
  bool consulted_ = false;
  // The rule is asked when the line grows past this.
  size_t askAt_;
  char lastDropped_ = 0;
};

}  // namespace palvestrine
