#pragma once
// The server's terms of use arrive as AGREEMENT lines, often in rich-text
// markup ("{\rtf1 ... \par ...}"). This makes them readable plain text.

#include <string>
#include <vector>

namespace palvestrine {

// The lines' text as paragraphs separated by '\n'. Rich text ("{\rtf"
// first) loses its groups, control words and tables of fonts and colours;
// \par and \line break lines, \tab becomes a blank, \'hh is the Windows
// Latin-1 character hh (as UTF-8), \uN is the character N, and the escaped
// braces and backslash stay. Other text keeps its lines. Control characters
// are dropped; runs of blanks within a line shrink to one.
std::string AgreementPlainText(const std::vector<std::string>& lines);

}  // namespace palvestrine
