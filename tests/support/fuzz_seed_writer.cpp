// Writes one seed input of a fuzz target at build time (see
// marvolund_fuzz_seed): PREFIX, then ITEM repeated with SEPARATOR between,
// then SUFFIX, as many items as fit in BYTES; "@I@" in ITEM becomes the
// item's number, the escapes \n and \t in the texts become a line feed and
// a tab, "@CR@" a carriage return (a "\r" would break RTF's "\rtf1") and
// "@xHH@" the byte of hexadecimal value HH (a zero byte cannot be passed in
// an argument).
// With --gzip UNPACKED the items fill UNPACKED bytes instead and the file is
// that text gzip-compressed, which must still fit in BYTES.
//   fuzz_seed_writer [--gzip UNPACKED] OUTPUT BYTES PREFIX ITEM SEPARATOR [SUFFIX]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <zlib.h>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
      out += text[++i] == 'n' ? '\n' : '\t';
    } else if (text.compare(i, 4, "@CR@") == 0) {
      out += '\r';
      i += 3;
    } else if (i + 5 <= text.size() && text.compare(i, 2, "@x") == 0 && text[i + 4] == '@' &&
               HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 4;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The gzip stream of `text` at the best compression; empty when zlib fails.
std::string Gzip(const std::string& text) {
  z_stream stream{};
  // 15 window bits plus 16: a gzip header and trailer rather than zlib's.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END ? out : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  size_t unpacked = 0;
  const bool gzip = argc > 2 && std::strcmp(argv[1], "--gzip") == 0;
  if (gzip) {
    unpacked = std::strtoull(argv[2], nullptr, 10);
    argc -= 2;
    argv += 2;
  }
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s [--gzip UNPACKED] OUTPUT BYTES PREFIX ITEM SEPARATOR [SUFFIX]\n", argv[0]);
    return 2;
  }
  const size_t bytes = std::strtoull(argv[2], nullptr, 10);
  const size_t textBytes = gzip ? unpacked : bytes;
  const std::string item = Unescape(argv[4]);
  const std::string separator = Unescape(argv[5]);
  const std::string suffix = argc == 7 ? Unescape(argv[6]) : std::string();
  std::string text = Unescape(argv[3]);
  for (size_t i = 0;; ++i) {
    std::string next = i == 0 ? "" : separator;
    for (size_t at = 0; at < item.size();) {
      const size_t mark = item.find("@I@", at);
      next += item.substr(at, mark == std::string::npos ? std::string::npos : mark - at);
      if (mark == std::string::npos) break;
      next += std::to_string(i);
      at = mark + 3;
    }
    if (item.empty() || text.size() + next.size() + suffix.size() > textBytes) break;
    text += next;
  }
  text += suffix;
  if (gzip) {
    text = Gzip(text);
    if (text.empty()) {
      std::fprintf(stderr, "%s: zlib cannot compress the seed\n", argv[1]);
      return 1;
    }
    if (text.size() > bytes) {
      std::fprintf(stderr, "%s: the compressed seed takes %zu bytes, more than %zu\n", argv[1], text.size(), bytes);
      return 1;
    }
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
