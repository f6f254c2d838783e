// Tab-separated cells with quoting for cells that hold tabs, breaks or quotes.
#include "framework/widgets/table_tsv.h"

namespace table_tsv {

std::string QuoteCell(const std::string& cell) {
  const bool quote = cell.find_first_of("\t\n\r") != std::string::npos || (!cell.empty() && cell[0] == '"');
  if (!quote) return cell;
  std::string out = "\"";
  for (const char c : cell) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string Format(const std::vector<std::vector<const std::string*>>& rows) {
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out.push_back('\n');
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) out.push_back('\t');
      if (rows[r][c]) out += QuoteCell(*rows[r][c]);
    }
  }
  return out;
}

namespace {

// A quoted cell starting at `i` (on the opening quote): its text and the
// index after the closing quote, which must be followed by a tab, a newline
// or the end. False when it is not a well-formed quoted cell.
bool ReadQuoted(const std::string& text, size_t i, std::string& cell, size_t& next) {
  cell.clear();
  for (size_t p = i + 1; p < text.size(); ++p) {
    if (text[p] != '"') {
      cell.push_back(text[p]);
      continue;
    }
    if (p + 1 < text.size() && text[p + 1] == '"') {
      cell.push_back('"');
      ++p;
      continue;
    }
    if (p + 1 == text.size() || text[p + 1] == '\t' || text[p + 1] == '\n' || text[p + 1] == '\r') {
      next = p + 1;
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace

std::vector<std::vector<std::string>> Parse(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  size_t i = 0;
  for (;;) {
    std::string cell;
    size_t next = i;
    if (i < text.size() && text[i] == '"' && ReadQuoted(text, i, cell, next)) {
      i = next;
    } else {
      const size_t end = text.find_first_of("\t\n\r", i);
      const size_t stop = end == std::string::npos ? text.size() : end;
      cell = text.substr(i, stop - i);
      i = stop;
    }
    rows.back().push_back(std::move(cell));
    if (i >= text.size()) break;
    if (text[i] != '\t') {
      // "\r\n", a lone "\r" and "\n" each end a row.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      rows.emplace_back();
    }
    ++i;
    if (i == text.size()) {
      rows.back().emplace_back();
      break;
    }
  }
  return rows;
}

}  // namespace table_tsv
