// One received stream cut into lines whole and in pieces: the lines, what is
// kept of each and where the stream is refused must not depend on the
// pieces. Byte 0x01 of an input stands for 700 letters and 0x02 for 700
// blanks, so that short inputs reach the 2 KiB cut of a free text with long
// words before it; a smaller line limit than the connection's makes the
// refusal of an overlong line reachable too.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/session/chat_message.h"
#include "lobby/session/received_lines.h"
#include "lobby/session/server_line.h"

using namespace palvestrine;

namespace {

constexpr size_t kMaxLineBytes = 64 << 10;

struct Result {
  std::vector<ReceivedLine> lines;
  bool fits = true;
};

// Feeds `stream` in pieces of the sizes `next` gives, until a receive is refused.
template <typename NextSize>
Result Feed(std::string_view stream, NextSize next) {
  ReceivedLines cutter(kMaxLineBytes, kChatLineBytes, &KeptServerLineBytes);
  Result result;
  for (size_t at = 0; at < stream.size() && result.fits;) {
    const size_t piece = std::min(next(), stream.size() - at);
    result.fits = cutter.Take(stream.substr(at, piece), result.lines);
    at += piece;
  }
  return result;
}

void CheckSame(const Result& a, const Result& b) {
  if (a.fits != b.fits || a.lines.size() != b.lines.size()) std::abort();
  for (size_t i = 0; i < a.lines.size(); ++i) {
    if (a.lines[i].text != b.lines[i].text || a.lines[i].dropped != b.lines[i].dropped) std::abort();
  }
}

std::string Expand(std::string_view input) {
  std::string stream;
  for (const char c : input) {
    if (c == '\x01') {
      stream.append(700, 'a');
    } else if (c == '\x02') {
      stream.append(700, ' ');
    } else {
      stream += c;
    }
  }
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string stream = Expand(std::string_view(reinterpret_cast<const char*>(data), size));
  const Result whole = Feed(stream, [&] { return stream.size(); });
  for (const ReceivedLine& line : whole.lines) {
    // A kept line never grows past its words and the text a history keeps.
    if (line.text.empty() || line.text.size() + line.dropped > kMaxLineBytes) std::abort();
  }
  // Receives of the sizes a socket gives, drawn from the input itself.
  uint32_t state = 2166136261u;
  for (size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 16777619u;
  CheckSame(whole, Feed(stream, [&] {
              state = state * 1103515245u + 12345u;
              return size_t{1} + (state >> 8) % 4096;
            }));
  if (stream.size() <= (16 << 10)) CheckSame(whole, Feed(stream, [] { return size_t{1}; }));
  return 0;
}
