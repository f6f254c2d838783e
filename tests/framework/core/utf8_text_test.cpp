// Decoding UTF-8 for drawing, measuring and moving the caret.
#include "framework/core/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char32_t kBad = utf8::kReplacementCharacter;

// Every character of the text as (code point, byte length).
std::vector<std::pair<char32_t, size_t>> Decode(std::string_view text) {
  std::vector<std::pair<char32_t, size_t>> out;
  // The decoded length is the only step forward, so the walk ends only if each call inside the
  // text returns at least 1.
  for (size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::DecodeAt(text, pos);
    EXPECT_GE(d.length, 1u) << "every byte is walked";
    out.emplace_back(d.code, d.length);
    pos += d.length;
  }
  return out;
}

}  // namespace

// A broken sequence becomes one replacement character for as many bytes as could still begin a
// valid character. E2 82 is therefore one of length 2, while E0 80 AF gives three of length 1,
// because 80 may not follow E0.
TEST(Utf8Text, DecodesValidAndMalformedSequences) {
  using Chars = std::vector<std::pair<char32_t, size_t>>;
  const struct {
    std::string bytes;
    Chars expected;
    const char* what;
  } cases[] = {
      {"A", {{'A', 1}}, "ASCII"},
      {"\xC3\xA9", {{0xE9, 2}}, "two bytes"},
      {"\xE2\x82\xAC", {{0x20AC, 3}}, "three bytes"},
      {"\xF0\x9F\x98\x80", {{0x1F600, 4}}, "four bytes"},
      {"\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}, "the last code point"},
      {"\xC0\xAF", {{kBad, 1}, {kBad, 1}}, "overlong two bytes"},
      {"\xE0\x80\xAF", {{kBad, 1}, {kBad, 1}, {kBad, 1}}, "overlong three bytes"},
      {"\xF0\x80\x80\xAF", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}, "overlong four bytes"},
      {"\xED\xA0\x80", {{kBad, 1}, {kBad, 1}, {kBad, 1}}, "a surrogate"},
      {"\xF4\x90\x80\x80", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}, "past U+10FFFF"},
      {"\xE2\x82", {{kBad, 2}}, "truncated at the end"},
      {"\xE2\x82x", {{kBad, 2}, {'x', 1}}, "truncated before ASCII"},
      {"\xF0\x9F\x98", {{kBad, 3}}, "four bytes cut to three"},
      {"\x80\xBF", {{kBad, 1}, {kBad, 1}}, "stray continuation bytes"},
      {"a\xFFz", {{'a', 1}, {kBad, 1}, {'z', 1}}, "a byte that never starts a sequence"},
      {"J\xC3\xB6rg", {{'J', 1}, {0xF6, 2}, {'r', 1}, {'g', 1}}, "a name"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.expected) << c.what;
    // Replacements count as characters too: E2 82 followed by x counts 2, matching the walk.
    EXPECT_EQ(utf8::CharCount(c.bytes), c.expected.size()) << c.what;
  }
}

TEST(Utf8Text, NeverReadsPastTheText) {
  // The view ends inside a sequence whose continuation bytes follow in memory.
  const std::string whole = "\xF0\x9F\x98\x80";
  // Views of 1, 2 and 3 bytes each give one replacement as long as the view, though the string
  // holds the rest.
  for (size_t n = 1; n < whole.size(); ++n) {
    const utf8::Decoded d = utf8::DecodeAt(std::string_view(whole.data(), n), 0);
    EXPECT_EQ(d.code, kBad) << n;
    EXPECT_EQ(d.length, n) << n;
  }
  // Length 0 is the answer at the end of the text, where no byte is left to decode.
  EXPECT_EQ(utf8::DecodeAt("ab", 2).length, 0u);
}

// Carets and cuts stop only between the characters drawing and measuring see.
TEST(Utf8Text, BoundariesAndCutsFollowTheDecodedCharacters) {
  // Fourteen bytes holding seven characters: the cut-off E2 82 at offset 7 counts as one, so the
  // exclamation mark starts at 9.
  const std::string text = "h\xC3\xA9l\xE2\x82\xAC\xE2\x82!\xF0\x9F\x98\x80";
  std::vector<size_t> starts;
  utf8::ForEachCharacter(text, [&](char32_t, size_t at) { starts.push_back(at); });
  EXPECT_EQ(starts, (std::vector<size_t>{0, 1, 3, 4, 7, 9, 10}));
  for (size_t i = 0; i < starts.size(); ++i) {
    // The last character has no following start, so its end is the text's size, 14.
    const size_t next = i + 1 < starts.size() ? starts[i + 1] : text.size();
    EXPECT_EQ(utf8::NextBoundary(text, starts[i]), next) << i;
    EXPECT_EQ(utf8::PreviousBoundary(text, next), starts[i]) << i;
    EXPECT_EQ(utf8::ByteOffsetOfChar(text, i), starts[i]) << i;
    // The limits 4, 5 and 6 all cut back to 4, because the euro sign there fits only from 7 on.
    for (size_t inside = starts[i]; inside < next; ++inside)
      EXPECT_EQ(utf8::FitPrefix(text, inside), starts[i]) << "a cut inside character " << i;
  }
  // An index beyond the seven characters clamps to the end.
  EXPECT_EQ(utf8::ByteOffsetOfChar(text, 99), text.size());
}
