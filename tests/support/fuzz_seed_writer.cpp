// Writes one seed input of a fuzz target at build time (see
// marvolund_fuzz_seed): PREFIX, then ITEM repeated with SEPARATOR between,
// then SUFFIX, as many items as fit in BYTES; "@I@" in ITEM becomes the
// item's number, the escapes \n and \t in the texts become a line feed and
// a tab, and "@CR@" a carriage return (a "\r" would break RTF's "\rtf1").
//   fuzz_seed_writer OUTPUT BYTES PREFIX ITEM SEPARATOR [SUFFIX]

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
      out += text[++i] == 'n' ? '\n' : '\t';
    } else if (text.compare(i, 4, "@CR@") == 0) {
      out += '\r';
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s OUTPUT BYTES PREFIX ITEM SEPARATOR [SUFFIX]\n", argv[0]);
    return 2;
  }
  const size_t bytes = std::strtoull(argv[2], nullptr, 10);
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
    if (item.empty() || text.size() + next.size() + suffix.size() > bytes) break;
    text += next;
  }
  text += suffix;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
