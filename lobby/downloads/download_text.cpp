#include "lobby/downloads/download_text.h"

#include <algorithm>
#include <cstdlib>

namespace palvestrine {

int ParseProgressPercent(const std::string& text) {
  const size_t percent = text.find('%');
  if (percent == std::string::npos) return -1;
  size_t start = percent;
  while (start > 0 && ((text[start - 1] >= '0' && text[start - 1] <= '9') || text[start - 1] == '.')) --start;
  if (start == percent) return -1;
  const std::string run = text.substr(start, percent - start);
  char* end = nullptr;
  const double value = std::strtod(run.c_str(), &end);
  if (end == run.c_str()) return -1;
  if (value >= 100.0) return 100;
  if (value < 0.0) return 0;
  return static_cast<int>(value);
}

int PercentAfterPrefix(const std::string& text, const std::string& prefix) {
  if (prefix.empty() ? text.empty() : text.find(prefix) == std::string::npos) return -1;
  return ParseProgressPercent(text);
}

std::string StripControlCharacters(const std::string& line) {
  std::string kept;
  kept.reserve(line.size());
  for (const char c : line) {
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
  auto refuse = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (name.empty()) return refuse("empty name");
  if (name == "." || name == "..") return refuse("not a file name");
  if (name[0] == '-') return refuse("begins with '-'");
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return refuse("holds control characters");
    if (c == '/' || c == '\\') return refuse("holds a path separator");
  }
  return true;
}

std::string RedactUrl(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t hostStart = scheme + 3;
  const size_t hostEnd = url.find_first_of("/?#", hostStart);
  const size_t at = url.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
  if (at == std::string::npos || at < hostStart) return url;
  return url.substr(0, hostStart) + url.substr(at + 1);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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

std::string HttpStatusReason(long status) {
  std::string text = "HTTP " + std::to_string(status);
  switch (status) {
    case 401:
    case 403: return text + " (access refused)";
    case 404:
    case 410: return text + " (not found)";
    default: return status >= 500 ? text + " (server error)" : text;
  }
}

namespace {

// The decimal number that starts at `at`, or -1.
long long NumberAt(const std::string& text, size_t at) {
  long long value = -1;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = (value < 0 ? 0 : value * 10) + (text[at] - '0');
    if (value > (1ll << 50)) return -1;
    ++at;
  }
  return value;
}

// The number right after the last occurrence of `marker`, or -1.
long long NumberAfter(const std::string& text, const std::string& marker) {
  const size_t found = text.rfind(marker);
  return found == std::string::npos ? -1 : NumberAt(text, found + marker.size());
}

}  // namespace

std::string TransferFailureReason(int status, const std::string& output, long long received) {
  const size_t stalled = output.find("stalled: no data for ");
  if (stalled != std::string::npos) return output.substr(stalled, output.find('\n', stalled) - stalled);
  // curl: "The requested URL returned error: 404"; wget: "ERROR 404: Not Found."
  long long http = NumberAfter(output, "returned error: ");
  if (http < 0) http = NumberAfter(output, "ERROR ");
  if (http >= 100 && http < 1000) return HttpStatusReason(static_cast<long>(http));
  // curl: "transfer closed with N bytes remaining to read".
  const long long remaining = NumberAfter(output, "transfer closed with ");
  if (remaining >= 0 && received >= 0)
    return "received " + std::to_string(received) + " of " + std::to_string(received + remaining) + " bytes";
  if (status == -1 && output.find("timed out after") != std::string::npos) return "timed out";
  return "the download tool failed (exit " + std::to_string(status) + ")";
}

}  // namespace palvestrine
