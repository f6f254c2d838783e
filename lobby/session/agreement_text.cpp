#include "lobby/session/agreement_text.h"

#include <cctype>
#include <cstdlib>

#include "framework/core/utf8_text.h"

namespace palvestrine {

namespace {

// Control characters and surrogates are not text.
void AppendUtf8(std::string& out, unsigned long code) {
  if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0xD800 && code < 0xE000)) return;
  utf8::AppendCodePoint(out, code);
}

// Blanks shrunk, control characters dropped, lines trimmed; at most one
// empty line between paragraphs, none at the ends.
std::string Tidy(const std::string& text) {
  std::string out;
  std::string line;
  int emptyLines = 0;
  const auto endLine = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) {
      ++emptyLines;
    } else {
      if (!out.empty()) out += emptyLines > 0 ? "\n\n" : "\n";
      out += line;
      emptyLines = 0;
    }
    line.clear();
  };
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '\n') {
      endLine();
    } else if (c == ' ' || c == '\t') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else if (c >= 0x20 && c != 0x7F) {
      line += ch;
    }
  }
  endLine();
  return out;
}

// Groups whose text is no part of the document.
bool IsHiddenDestination(const std::string& word) {
  return word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict" ||
         word == "header" || word == "footer" || word == "listtable" || word == "listoverridetable" ||
         word == "generator";
}

// The plain text as the rich text is read: what is shown, and which groups
// hide theirs.
struct PlainText {
  std::string out;
  // Per open group: whether its text is hidden.
  std::vector<bool> hidden{false};
  // After \uN the next character is the fallback for readers without
  // Unicode: skipped.
  int skipFallback = 0;

  bool IsHidden() const { return hidden.back(); }
  void Emit(const std::string& text) {
    if (IsHidden()) return;
    if (skipFallback > 0) {
      --skipFallback;
      return;
    }
    out += text;
  }
  // What a control word (with its number, "" for none) shows or hides.
  void ControlWord(const std::string& word, const std::string& number) {
    if (IsHiddenDestination(word)) {
      hidden.back() = true;
    } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
      if (!IsHidden()) out += '\n';
    } else if (word == "tab") {
      Emit(" ");
    } else if (word == "u" && !number.empty()) {
      long code = std::strtol(number.c_str(), nullptr, 10);
      if (code < 0) code += 65536;
      std::string ch;
      AppendUtf8(ch, static_cast<unsigned long>(code));
      Emit(ch);
      if (!IsHidden()) skipFallback = 1;
    } else if (word == "emdash" || word == "endash") {
      Emit("-");
    } else if (word == "bullet") {
      Emit("*");
    } else if (word == "lquote" || word == "rquote") {
      Emit("'");
    } else if (word == "ldblquote" || word == "rdblquote") {
      Emit("\"");
    }
  }
};

std::string RichTextToPlain(const std::string& rtf) {
  PlainText text;
  size_t i = 0;
  while (i < rtf.size()) {
    const char c = rtf[i];
    if (c == '{') {
      text.hidden.push_back(text.IsHidden());
      ++i;
      // "{\*" starts a group that readers that do not know it skip.
      if (i + 1 < rtf.size() && rtf[i] == '\\' && rtf[i + 1] == '*') text.hidden.back() = true;
      continue;
    }
    if (c == '}') {
      if (text.hidden.size() > 1) text.hidden.pop_back();
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      // Raw line breaks are no part of rich text; a blank keeps words apart.
      if (!text.out.empty() && text.out.back() != ' ' && text.out.back() != '\n' && !text.IsHidden()) text.out += ' ';
      ++i;
      continue;
    }
    if (c != '\\') {
      text.Emit(std::string(1, c));
      ++i;
      continue;
    }
    // A control symbol or word.
    ++i;
    if (i >= rtf.size()) break;
    const char next = rtf[i];
    if (next == '\\' || next == '{' || next == '}') {
      text.Emit(std::string(1, next));
      ++i;
      continue;
    }
    if (next == '\'') {
      const std::string hex = rtf.substr(i + 1, 2);
      i += 1 + hex.size();
      if (hex.size() == 2 && std::isxdigit(static_cast<unsigned char>(hex[0])) &&
          std::isxdigit(static_cast<unsigned char>(hex[1]))) {
        std::string ch;
        AppendUtf8(ch, std::strtoul(hex.c_str(), nullptr, 16));
        text.Emit(ch);
      }
      continue;
    }
    if (next == '~') {
      text.Emit(" ");
      ++i;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(next))) {
      // \*, \-, \_ and the like: nothing to show.
      ++i;
      continue;
    }
    std::string word;
    while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i])) && word.size() < 32) word += rtf[i++];
    std::string number;
    if (i < rtf.size() && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) number += rtf[i++];
    while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i])) && number.size() < 12) number += rtf[i++];
    if (i < rtf.size() && rtf[i] == ' ') ++i;  // the delimiter belongs to the word
    text.ControlWord(word, number);
  }
  return text.out;
}

}  // namespace

std::string AgreementPlainText(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  const size_t start = joined.find_first_not_of(" \t\r\n");
  const bool rich = start != std::string::npos && joined.compare(start, 5, "{\\rtf") == 0;
  return Tidy(rich ? RichTextToPlain(joined) : joined);
}

}  // namespace palvestrine
