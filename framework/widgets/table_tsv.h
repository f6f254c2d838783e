#pragma once
// Tab-separated text of table cells, as the clipboard carries it between
// tables and spreadsheets: cells joined by tabs, rows by newlines. A cell that
// holds a tab, a line break or starts with a double quote is written in
// double quotes with its quotes doubled, so copying and pasting it gives the
// same cell back; other text is read as it stands.

#include <string>
#include <vector>

namespace table_tsv {

// One cell as written (quoted when it must be).
std::string QuoteCell(const std::string& cell);

// Rows of cells; a null cell (missing) adds nothing but keeps its tab. No
// trailing newline.
std::string Format(const std::vector<std::vector<const std::string*>>& rows);

// Outside quoted cells "\r\n" and a lone "\r" read as "\n"; the text is cut into rows at newlines
// and into cells at tabs (outside quoted cells). The end of the text ends a
// row, so a text ending in a newline gives a last row with one empty cell.
std::vector<std::vector<std::string>> Parse(const std::string& text);

}  // namespace table_tsv
