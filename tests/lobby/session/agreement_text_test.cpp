/*
 * Feeds AgreementPlainText a table of agreements, each a list of lines, and compares the entire
 * result, so a stray blank or line break fails a row. Both RTF and plain input are covered, along
 * with broken groups and a cut control word.
 */
#include "lobby/session/agreement_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using palvestrine::AgreementPlainText;

TEST(AgreementPlainText, RichTextBecomesReadableParagraphs) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"an uberserver agreement",
       {R"({\rtf1\ansi\ansicpg1252\deff0\deflang1033{\fonttbl{\f0\fswiss\fcharset0 Arial;}})",
        R"({\colortbl ;\red0\green0\blue255;}{\*\generator Msftedit 5.41.21.2510;}\viewkind4\uc1\pard\f0\fs20)",
        R"(\b Terms of use\b0\par)", R"(\par)", R"(1. Be nice to other players.\par)",
        R"(2. No cheating \endash  ever.\par)", R"(})"},
       "Terms of use\n\n1. Be nice to other players.\n2. No cheating - ever."},
      {"escapes, hex and unicode characters",
       {R"({\rtf1 Caf\'e9 \{braces\} and a back\\slash; \u8364? sign\line next\tab line})"},
       "Caf\xC3\xA9 {braces} and a back\\slash; \xE2\x82\xAC sign\nnext line"},
      {"raw line breaks are blanks, not paragraphs",
       {R"({\rtf1 one sentence that)", R"(goes on\par})"},
       "one sentence that goes on"},
      {"plain text keeps its lines", {"Rules:", "", "  be   nice  ", "no\x01 bots"}, "Rules:\n\nbe nice\nno bots"},
      {"nothing", {}, ""},
      {"unbalanced groups end without harm", {R"({\rtf1 {\b bold} }} } text\par)"}, "bold text"},
      {"a cut control word", {R"({\rtf1 text\)"}, "text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AgreementPlainText(c.lines), c.text);
  }
}
