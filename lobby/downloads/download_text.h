#pragma once
// Small text rules the download code shares.

#include <cstdint>
#include <string>
#include <vector>

namespace palvestrine {

// The number right before the first '%' of a text (digits and '.'), truncated
// and clamped to 0..100; -1 when there is none.
int ParseProgressPercent(const std::string& text);

// The progress percent of the item a download text names with `prefix`: the
// number before the text's first '%' (ParseProgressPercent), when the prefix
// occurs in the text; an empty prefix needs a non-empty text. -1 otherwise.
int PercentAfterPrefix(const std::string& text, const std::string& prefix);

// The bytes a pr-downloader progress line says have arrived: the first number
// of the "done/total" pair after the last "[Progress]" of `text`; 0 when
// there is none.
uint64_t ProgressLineBytes(const std::string& text);

// Drops every byte below 0x20 but the tab, then blanks and tabs at both ends.
std::string StripControlCharacters(const std::string& line);

// Appends `text` unless it is empty or already in the list.
void AppendUnique(std::vector<std::string>& list, const std::string& text);

// A name from a server, a mirror page or release metadata that may become a
// file name or a tool's argument: not empty, no leading '-' or '.' (a hidden
// file is never content, and "." and ".." are no files), no control bytes,
// no '/' or '\', at most kMaxDownloadNameBytes. Otherwise the reason, for
// the log.
bool IsSafeDownloadName(const std::string& name, std::string* reason = nullptr);

// 0..15 for a hexadecimal digit, -1 otherwise.
int HexDigitValue(char c);
// %XX escapes decoded; a '%' not followed by two hex digits stays.
std::string DecodePercentEscapes(const std::string& text);

// Why a fetch failed: its words for the player, and its kind, by which a
// caller that tries several addresses chooses the most telling failure (a
// file that was not there says least).
struct FetchFailure {
  enum class Kind { Other, NotFound };
  Kind kind = Kind::Other;
  std::string text;

  bool NotFound() const { return kind == Kind::NotFound; }
};

// "HTTP 404 (not found)": an HTTP error status in plain words, of the kind
// NotFound for 404 and 410.
FetchFailure HttpStatusFailure(long status);

// Whether a tool that failed while writing `writtenPath` (a file or a folder)
// met a full disk: it said so ("No space left on device", 7-Zip's
// "errno=28"), or the file system there has next to no room left.
bool FailedOnFullDisk(const std::string& output, const std::string& writtenPath);

// The rest of the line of `text` from `at`, control bytes dropped.
std::string LineFrom(const std::string& text, size_t at);

// What pr-downloader said went wrong: the message of its last "[Error]" line
// other than its closing "Error occurred while downloading", without the
// source place in front; "" when it said nothing of the kind.
std::string PrDownloaderErrorCause(const std::string& output);

}  // namespace palvestrine
