// Wrapping, fitting, ellipsis, chat rows and URL runs, measured in cells
// (one byte = one cell of width 1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/lobby_view/text_layout.h"
#include "framework/core/utf8_text.h"

using namespace palvestrine;

namespace {

// The tests here pin down the free functions that turn text into rows, shortened lines, URL runs
// and the visible part of an input box. Widths are passed as a fixed cell size, so each expected
// value can be counted by hand without a font. Widths count characters while lengths and offsets
// count bytes, and many cases use multi-byte letters to keep the two apart. Several tests join the
// returned rows again and compare them with the input, which shows that wrapping neither loses nor
// repeats text.
constexpr double kCell = 1.0;

struct WrapCase {
  const char* name;
  std::string text;
  double width;
  int maxLines;
  std::vector<std::string> lines;
};

}  // namespace

// The ellipsis takes its three cells out of the row's own width. At width 7 the row "abc def" is
// cut to four characters, blank included, and becomes "abc ...". It appears only when the line
// limit drops something, and a line break at the limit counts as something. In the slash case 20
// characters would fit, but the last slash is the 19th, so the row ends there and the next begins
// with "abcdefgh".
TEST(WrapTextLines, Table) {
  const std::vector<WrapCase> cases = {
      {"third word cut, ellipsis after the first word", "abc def ghi", 7, 1, {"abc ..."}},
      {"two lines hold all", "abc def ghi", 7, 2, {"abc def", "ghi"}},
      {"line break at the limit shows the ellipsis", "abc\n", 4, 1, {"a..."}},
      {"line break at the limit, wider", "abc\ndef", 10, 1, {"abc..."}},
      {"breaks in a row give one", "abc\n\n\r\ndef", 20, 5, {"abc", "def"}},
      {"leading and trailing blanks make no lines", "  \n abc  \n", 20, 5, {"abc"}},
      {"blank text draws nothing", " \t\n ", 20, 5, {}},
      {"empty text", "", 20, 5, {}},
      {"no lines allowed", "abc", 20, 0, {}},
      {"no width", "abc", 0, 3, {}},
      {"over-long word broken after a slash in its second half",
       "http://example.com/abcdefgh",
       20,
       3,
       {"http://example.com/", "abcdefgh"}},
      {"over-long word without a break character", "abcdefghijklmnop", 6, 3, {"abcdef", "ghijkl", "mnop"}},
      {"over-long word cut by the line limit", "abcdefghijklmnop", 6, 2, {"abcdef", "ghi..."}},
      {"word used up at the limit with text after it", "abcdef gh", 6, 1, {"abc..."}},
  };
  for (const WrapCase& c : cases) {
    EXPECT_EQ(WrapTextLines(c.text, kCell, c.width, c.maxLines), c.lines) << c.name;
  }
}

TEST(FitPrefixLength, BreaksBackToPunctuationInTheSecondHalfOnly) {
  // 10 fit; '/' at position 7 lies in the second half: cut after it.
  EXPECT_EQ(FitPrefixLength("abcdef/ghijklmn", kCell, 10), 7u);
  // '/' at position 2 lies in the first half: the full fitting length stays.
  EXPECT_EQ(FitPrefixLength("a/cdefghijklmn", kCell, 10), 10u);
  // The minimum of one keeps a loop that cuts off pieces moving forward however narrow the row is.
  // It holds for an empty word too, so the result can be larger than the word's size.
  EXPECT_EQ(FitPrefixLength("abcdefghij", kCell, 0.5), 1u) << "one character always";
  EXPECT_EQ(FitPrefixLength("", kCell, 5), 1u);
}

TEST(FitPrefixLength, NeverCutsInsideACharacter) {
  // "aé..." — é is two bytes (c3 a9) in one cell: widths count characters.
  const std::string word = "a\xc3\xa9\xc3\xa9\xc3\xa9xyz";
  // The result is in bytes: two cells hold "a" and one two-byte letter, so 1 + 2 = 3. A fractional
  // width counts whole cells only, so 4.5 gives four characters, 1 + 3 * 2 = 7 bytes.
  EXPECT_EQ(FitPrefixLength(word, kCell, 2), 3u);
  EXPECT_EQ(FitPrefixLength(word, kCell, 3), 5u);
  EXPECT_EQ(FitPrefixLength(word, kCell, 4.5), 7u);
  // A character wider than the whole width still goes whole.
  EXPECT_EQ(FitPrefixLength("\xe2\x82\xac\xe2\x82\xac", kCell, 1), 3u);
}

TEST(EllipsizeLine, FitsOrShortensOrGivesUp) {
  // The dots are added even to text that fits, so a caller must first decide that something was
  // left out. Below three cells not even the dots fit, and the result is empty rather than a part
  // of them.
  EXPECT_EQ(EllipsizeLine("abc", kCell, 6), "abc...");
  EXPECT_EQ(EllipsizeLine("abcdef", kCell, 6), "abc...");
  EXPECT_EQ(EllipsizeLine("abcdef", kCell, 3), "...");
  EXPECT_EQ(EllipsizeLine("abcdef", kCell, 2.9), "");
  EXPECT_EQ(EllipsizeLine("\xc3\xa9\xc3\xa9", kCell, 6), "\xc3\xa9\xc3\xa9...") << "two characters in four bytes";
  EXPECT_EQ(EllipsizeLine("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", kCell, 6), "\xc3\xa9\xc3\xa9\xc3\xa9...")
      << "whole characters only";
}

TEST(FitTextEndToWidth, KeepsTheEndOfWhatDoesNotFit) {
  // The dots stand in front here and count towards the width. At 15 cells 12 remain, exactly
  // "105.1/spring". At 11 cells 8 remain, one accented letter and "/spring"; counting 8 bytes
  // instead would start in the middle of that letter.
  const struct {
    std::string text;
    double width;
    std::string shown;
  } cases[] = {
      {"/home/p/engine/105.1/spring", 30, "/home/p/engine/105.1/spring"},
      {"/home/p/engine/105.1/spring", 15, "...105.1/spring"},
      {"/d/\xc3\xa9\xc3\xa9\xc3\xa9/spring", 11, "...\xc3\xa9/spring"},  // whole characters
      {"abcdef", 3, "..."},
      {"abcdef", 2, ""},
      {"", 10, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FitTextEndToWidth(c.text, kCell, c.width), c.shown) << c.text << " " << c.width;
}

TEST(WrapChatLines, EmptyAndUnwrapped) {
  // An empty message still gives one row, so the prefix is shown. The last argument is the row
  // limit, where 0 means no limit, and a width of 0 turns wrapping off. WrapTextLines differs:
  // there a zero for either gives no lines.
  const auto empty = WrapChatLines("[12:00] bob: ", "", kCell, 40, 0);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].text, "[12:00] bob: ");
  const auto flat = WrapChatLines("p ", "one two three", kCell, 0, 0);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].text, "p one two three");
}

TEST(WrapChatLines, TheFirstRowHoldsThePrefixAndCutUrlRowsCarryTheWholeUrl) {
  // The URL has 50 characters and a row has 20 cells left beside the prefix, so it must be cut
  // into at least three pieces.
  const std::string url = "https://example.com/" + std::string(30, 'x');
  const auto rows = WrapChatLines("> ", "see " + url + " ok", kCell, 22, 0);
  ASSERT_GE(rows.size(), 3u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.prefixBytes, row.continuation ? 0u : 2u) << row.text;
    EXPECT_LE(row.text.size(), row.continuation ? 20u : 22u) << "every row leaves the prefix's room";
  }
  EXPECT_EQ(rows[0].text, "> see");
  EXPECT_EQ(rows[1].link, url) << "a cut piece of the URL links to all of it";
  EXPECT_EQ(rows.back().link, url) << "the row the URL's last piece starts links to all of it too";
  // linkBytes counts from the start of the row's text, which works because a continuation row
  // carries no prefix.
  EXPECT_EQ(rows.back().text.substr(0, rows.back().linkBytes) + " ok", rows.back().text)
      << "only the piece is the link, not the word after it";
  EXPECT_FALSE(rows.front().continuation);
  EXPECT_TRUE(rows.back().continuation);
  EXPECT_EQ(rows.back().text.substr(rows.back().text.size() - 2), "ok");
}

// An author of 5 bytes, 150 and 5,000 before 2 KiB of text in rows 100
// cells wide: the prefix takes at most half a row, so every row holds at
// least half a row of the text, and the rows hold the text once.
TEST(WrapChatLines, ALongPrefixIsCutToHalfARow) {
  // One unbroken word has no blanks for wrapping to drop, so the rows can be joined and compared
  // byte for byte.
  const std::string text(2048, 'w');
  for (const size_t author : {size_t{5}, size_t{150}, size_t{5000}}) {
    // The prefix is 9 bytes longer than the author: 14 bytes stay whole, while 159 and 5,009
    // exceed the 50 cells of half a row and are cut.
    const std::string prefix = "[main] " + std::string(author, 'a') + ": ";
    const auto rows = WrapChatLines(prefix, text, kCell, 100, 0);
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows[0].prefixBytes, 50u) << author;
    if (author > 40) {
      EXPECT_EQ(rows[0].text.substr(rows[0].prefixBytes - 3, 3), "...") << author;
    }
    // With at least 50 cells of text in each row, 40 rows hold 2,000 bytes and one more holds the
    // remaining 48.
    EXPECT_LE(rows.size(), 2048 / 50 + 1) << author;
    std::string joined;
    for (const auto& row : rows) joined += row.text.substr(row.prefixBytes);
    EXPECT_EQ(joined, text) << author;
  }
}

TEST(WrapChatLines, LineLimitStopsEarly) {
  // Without the limit this would give four rows. The last permitted row carries no ellipsis,
  // unlike in WrapTextLines.
  const auto rows = WrapChatLines("", "aaaa bbbb cccc dddd", kCell, 4, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].text, "bbbb");
}

TEST(WrapChatLines, TwoKilobyteAddressInRowsOfWholeCharacters) {
  std::string url = "https://example.com/";
  while (url.size() < 2048) url += "\xc3\xa9/seg";
  const auto rows = WrapChatLines("", url, kCell, 61, 0);
  std::string joined;
  for (const auto& row : rows) {
    EXPECT_LE(utf8::CharCount(row.text), 61u);
    // The last row holds whatever remains and may be short. The others may end early after a
    // slash, but slashes come every five characters, so at most four of the 61 cells are given up.
    // Rows filled by bytes would hold only about 51 characters, because each six-byte segment is
    // five characters.
    if (&row != &rows.back()) {
      EXPECT_GT(utf8::CharCount(row.text), 55u) << "rows are filled by characters, not bytes";
    }
    // No row starts with a continuation byte, so none was cut inside a character.
    ASSERT_FALSE(row.text.empty());
    EXPECT_NE(static_cast<unsigned char>(row.text[0]) & 0xC0, 0x80);
    joined += row.text;
  }
  EXPECT_EQ(joined, url) << "the rows hold the whole address";
}

TEST(WrapTextLines, MultiByteTextKeepsWholeCharacters) {
  const std::string text =
      "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\xd0\xbc\xd0\xb8\xd1\x80";  // 9 Cyrillic letters
  // There is no place to break, so the nine letters split into five and four, 10 and 8 bytes. A
  // cut after five bytes would split the third letter.
  const auto lines = WrapTextLines(text, kCell, 5, 10);
  std::string joined;
  for (const auto& line : lines) {
    EXPECT_EQ(line.size() % 2, 0u) << "two-byte letters stay whole";
    joined += line;
  }
  EXPECT_EQ(joined, text);
}

TEST(SplitUrlSegments, Table) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, bool>> runs;
  };
  // The runs cover the whole text in order, and empty text gives one plain run instead of none.
  // Closing punctuation goes back to the plain run after the link, and the scheme is matched in
  // lower case only.
  const std::vector<Case> cases = {
      {"", {{"", false}}},
      {"plain text", {{"plain text", false}}},
      {"see http://a.b/c.", {{"see ", false}, {"http://a.b/c", true}, {".", false}}},
      {"https://x.y go", {{"https://x.y", true}, {" go", false}}},
      {"HTTP://X.Y", {{"HTTP://X.Y", false}}},
      {"<http://a>b", {{"<", false}, {"http://a", true}, {">b", false}}},
      {"(https://a.b/x)!?", {{"(", false}, {"https://a.b/x", true}, {")!?", false}}},
      {"http://", {{"http://", true}}},
      {"x http:/", {{"x http:/", false}}},
  };
  for (const Case& c : cases) {
    const auto segments = SplitUrlSegments(c.text);
    // This has to stop the test on a mismatch, since the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(segments.size(), c.runs.size()) << c.text;
    for (size_t i = 0; i < segments.size(); ++i) {
      EXPECT_EQ(segments[i].text, c.runs[i].first) << c.text;
      EXPECT_EQ(segments[i].link, c.runs[i].second) << c.text;
    }
  }
  EXPECT_TRUE(ContainsUrl("a https://b"));
  EXPECT_FALSE(ContainsUrl("a Https://b"));
  EXPECT_TRUE(StartsWithUrlScheme("http://x"));
  EXPECT_FALSE(StartsWithUrlScheme(" http://x"));
}

TEST(IsOpenableLink, OnlyPlainHttpAddresses) {
  struct Case {
    std::string url;
    bool openable;
  };
  // This check is stricter than the splitting above: a bare scheme forms a link run there but is
  // refused here. Quotes, backticks, blanks and control characters refuse the whole address, while
  // length alone does not, as the 2,068-byte case shows.
  const std::vector<Case> cases = {
      {"https://example.com/a?b=c&d", true},
      {"http://example.com", true},
      {"https://", false},
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.com", false},
      {"https://example.com/\"onload", false},
      {"https://example.com/'x", false},
      {"https://example.com/`id`", false},
      {"https://example.com/a b", false},
      {"https://example.com/\x01", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/\n", false},
      {"https://example.com/" + std::string(2048, 'a'), true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableLink(c.url), c.openable) << c.url;
}

TEST(FieldShownSpan, EndOrCaretInWholeCharactersCountedAsCells) {
  const std::string host(40, 'h');
  // The box size counts characters, but start and length are bytes. With the last argument false
  // the caret is ignored: it is 0 here, and the span still starts at 40 - 10 = 30.
  EXPECT_EQ(FieldShownSpan(host, 10, 0, false).start, 30u) << "a long host field shows its end";
  EXPECT_EQ(FieldShownSpan(host, 10, 0, true).start, 0u) << "the chat input keeps its caret in view";
  EXPECT_EQ(FieldShownSpan(host, 10, 0, true).length, 10u);
  EXPECT_EQ(FieldShownSpan("abc", 10, 3, false).start, 0u);
  // Ten characters in 17 bytes: a box of ten or more cells shows them all.
  const std::string name = "J\xc3\xb6rg_\xe6\x97\xa5\xe6\x9c\xac_\xd0\x81\xd0\xb6";
  for (const size_t fit : {10u, 14u}) {
    const ShownSpan whole = FieldShownSpan(name, fit, name.size(), false);
    EXPECT_EQ(whole.start, 0u) << fit;
    EXPECT_EQ(whole.length, name.size()) << fit;
  }
  const ShownSpan end = FieldShownSpan(name, 4, name.size(), false);
  EXPECT_EQ(name.substr(end.start, end.length), "\xe6\x9c\xac_\xd0\x81\xd0\xb6") << "its last four characters";
  // "x" then four two-byte letters.
  const std::string word = "x\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
  // The word is 1 + 4 * 2 = 9 bytes, so its last four characters start at byte 1 and take 8 bytes.
  const ShownSpan last = FieldShownSpan(word, 4, word.size(), false);
  EXPECT_EQ(last.start, 1u);
  EXPECT_EQ(last.length, 8u);
  // Byte 2 is the second half of the letter that starts at byte 1. The span starts at the next
  // whole letter, byte 3, and the three letters left fill the box with 6 bytes.
  const ShownSpan atCaret = FieldShownSpan(word, 3, 2, true);  // caret inside the first letter
  EXPECT_EQ(atCaret.start, 3u);
  EXPECT_EQ(atCaret.length, 6u);
  const ShownSpan fromCaret = FieldShownSpan(word, 3, 1, true);
  EXPECT_EQ(fromCaret.start, 1u);
  EXPECT_EQ(fromCaret.length, 6u) << "three whole letters from the caret";
}
