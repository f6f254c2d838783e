// Arbitrary bytes as the server's terms of use, one AGREEMENT line per input
// line: the plain text must come out without control characters, trimmed,
// with at most one empty line between paragraphs, and never crash or hang.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lobby/session/agreement_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (size_t at = 0; at <= text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  const std::string plain = palvestrine::AgreementPlainText(lines);
  for (const char ch : plain) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && ch != '\n') || c == 0x7F) std::abort();
  }
  if (!plain.empty() && (plain.front() == '\n' || plain.back() == '\n' || plain.front() == ' ' || plain.back() == ' '))
    std::abort();
  for (const char* never : {"\n\n\n", "  ", " \n", "\n "})
    if (plain.find(never) != std::string::npos) std::abort();
  return 0;
}
