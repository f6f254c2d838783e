/*
 * Turns text from tools, servers and mirror pages into values the download code can act on:
 * percentages, byte counts, checked names, and the kind and words of a failure. The functions
 * share no state. A reading that finds nothing yields a marker (-1, 0 or an empty string), so
 * callers must test for it before using the result. Error lines go through LineFrom and
 * StripControlCharacters, which leaves them without line breaks.
 */
#include "lobby/downloads/download_text.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "framework/core/ascii_text.h"
#include "lobby/downloads/download_limits.h"

namespace palvestrine {

int ParseProgressPercent(const std::string& text) {
  const size_t percent = text.find('%');
  if (percent == std::string::npos) return -1;
  // Walks back from the '%' over digits and dots: "at 12.5% now" gives the run "12.5" and the
  // result 12. A blank right before the '%' leaves the run empty, which yields -1.
  size_t start = percent;
  while (start > 0 && ((text[start - 1] >= '0' && text[start - 1] <= '9') || text[start - 1] == '.')) --start;
  if (start == percent) return -1;
  const std::string run = text.substr(start, percent - start);
  char* end = nullptr;
  const double value = std::strtod(run.c_str(), &end);
  // A run of dots alone holds no number; strtod then leaves `end` at the start of the run.
  if (end == run.c_str()) return -1;
  if (value >= 100.0) return 100;
  if (value < 0.0) return 0;
  return static_cast<int>(value);
}

int PercentAfterPrefix(const std::string& text, const std::string& prefix) {
  if (prefix.empty() ? text.empty() : text.find(prefix) == std::string::npos) return -1;
  return ParseProgressPercent(text);
}

uint64_t ProgressLineBytes(const std::string& text) {
  const size_t mark = text.rfind("[Progress]");
  if (mark == std::string::npos) return 0;
  const size_t end = text.find_first_of("\r\n", mark);
  const std::string line = text.substr(mark, end == std::string::npos ? std::string::npos : end - mark);
  const size_t slash = line.find('/');
  if (slash == std::string::npos || slash == 0) return 0;
  // Only the digits touching the slash count, so "[Progress] 45% 1234/9000" gives 1234.
  size_t first = slash;
  while (first > 0 && line[first - 1] >= '0' && line[first - 1] <= '9') --first;
  // A number too long for the count is no count.
  if (first == slash || slash - first > 19) return 0;
  // Nineteen digits stay below 2^64 (about 1.8e19), so stoull cannot go out of range and throw
  // here.
  return std::stoull(line.substr(first, slash - first));
}

std::string StripControlCharacters(const std::string& line) {
  std::string kept;
  kept.reserve(line.size());
  for (const char c : line) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // be dropped as control bytes.
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') kept.push_back(c);
  }
  const size_t first = kept.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = kept.find_last_not_of(" \t");
  return kept.substr(first, last - first + 1);
}

void AppendUnique(std::vector<std::string>& list, const std::string& text) {
  if (text.empty() || std::find(list.begin(), list.end(), text) != list.end()) return;
  list.push_back(text);
}

bool IsSafeDownloadName(const std::string& name, std::string* reason) {
  auto refuse = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  // This test has to stay ahead of the ones that read name[0].
  if (name.empty()) return refuse("empty name");
  if (name == "." || name == "..") return refuse("not a file name");
  if (name[0] == '-') return refuse("begins with '-'");
  if (name[0] == '.') return refuse("begins with '.' (a hidden file)");
  if (name.size() > kMaxDownloadNameBytes)
    return refuse("longer than " + std::to_string(kMaxDownloadNameBytes) + " bytes");
  for (const char c : name) {
    // Bytes from 0x80 up pass the tests below, so UTF-8 names are accepted.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return refuse("holds control characters");
    if (c == '/' || c == '\\') return refuse("holds a path separator");
  }
  return true;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass, so "%2541" becomes "%41" and stays that way. The result can hold bytes
// such as '/' (from "%2F"), so a name has to be checked after decoding, not before.
std::string DecodePercentEscapes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace palvestrine

namespace palvestrine {

FetchFailure HttpStatusFailure(long status) {
  const std::string text = "HTTP " + std::to_string(status);
  switch (status) {
    case 401:
    case 403: return {FetchFailure::Kind::Other, text + " (access refused)"};
    case 404:
    case 410: return {FetchFailure::Kind::NotFound, text + " (not found)"};
    // Statuses below 500 without a case of their own keep the bare number, as in "HTTP 429", while
    // 503 gives "HTTP 503 (server error)".
    default: return {FetchFailure::Kind::Other, status >= 500 ? text + " (server error)" : text};
  }
}

namespace {

// Less room than this left on the file system of a file that could not be
// written counts as a full disk.
constexpr uintmax_t kFullDiskBytes = 1u << 20;

bool OnFullDisk(const std::string& file) {
  if (file.empty()) return false;
  std::error_code ec;
  // Asks about the parent folder, since the file itself may not exist after a failed write. When
  // the query fails, the disk is not reported as full.
  const std::filesystem::space_info space = std::filesystem::space(std::filesystem::path(file).parent_path(), ec);
  return !ec && space.available < kFullDiskBytes;
}

}  // namespace

bool FailedOnFullDisk(const std::string& output, const std::string& writtenPath) {
  if (output.find("No space left on device") != std::string::npos || output.find("errno=28") != std::string::npos)
    return true;
  return OnFullDisk(writtenPath);
}

std::string LineFrom(const std::string& text, size_t at) {
  // `at` may equal the text's size but not exceed it, or substr throws. With no line break left,
  // the count is still at least what remains, and substr stops at the end.
  return StripControlCharacters(text.substr(at, text.find_first_of("\r\n", at) - at));
}

std::string PrDownloaderErrorCause(const std::string& output) {
  static const std::string kError = "[Error]";
  size_t end = output.size();
  while (end > 0) {
    // Searches backwards from the end; each match starts before the previous one, so the loop
    // ends. The loop's test for 0 keeps `end - 1` from wrapping around to the whole text.
    const size_t at = output.rfind(kError, end - 1);
    if (at == std::string::npos) break;
    end = at;
    // "[Error] ./src/main.cpp:207:main():No engine version found for 105.0"
    std::string line = LineFrom(output, at + kError.size());
    const size_t place = line.find("():");
    // Cuts through the first "():", so the line above becomes "No engine version found for 105.0".
    // A line without that mark is kept whole.
    if (place != std::string::npos) line.erase(0, place + 3);
    line = StripControlCharacters(line);
    // An empty message or the closing summary says nothing about the cause, so the search goes on
    // to the line before it.
    if (!line.empty() && !StartsWith(line, "Error occurred while downloading")) return line;
  }
  return {};
}

}  // namespace palvestrine
