// The received byte stream cut into lines, and what of a long line is kept.

#include "lobby/session/received_lines.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/session/chat_message.h"
#include "lobby/session/protocol.h"
#include "lobby/session/server_line.h"

using namespace palvestrine;

namespace {

// Lines that start with "T" keep their first 6 bytes; the others stay whole.
std::optional<size_t> KeepSix(std::string_view line) { return !line.empty() && line[0] == 'T' ? 6 : std::string::npos; }

struct Line {
  std::string text;
  size_t dropped;
  bool operator==(const Line&) const = default;
};

std::vector<Line> Plain(const std::vector<ReceivedLine>& lines) {
  std::vector<Line> out;
  for (const ReceivedLine& line : lines) out.push_back({line.text, line.dropped});
  return out;
}

}  // namespace

// Each case feeds its pieces one receive at a time, to the rule above with a
// check at 4 bytes and a limit of 24.
TEST(ReceivedLinesTest, CutsLinesAndKeepsWhatTheRuleSays) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::vector<Line> lines;
    bool fits;
  };
  const Case cases[] = {
      {"short lines whole, empty ones skipped", {"A\r\n\nBC\n"}, {{"A", 0}, {"BC", 0}}, true},
      {"a long line the rule keeps whole", {"ABCDEFGHIJ\n"}, {{"ABCDEFGHIJ", 0}}, true},
      {"a long line cut in one receive", {"TOOLONGLINE\n"}, {{"TOOLON", 5}}, true},
      {"its CR is not counted", {"TOOLONGLINE\r\n"}, {{"TOOLON", 5}}, true},
      {"a CR inside the kept part stays", {"TOO\rLONG\n"}, {{"TOO\rLO", 2}}, true},
      {"cut across receives", {"TOO", "LONGLI", "NE\r", "\nA\n"}, {{"TOOLON", 5}, {"A", 0}}, true},
      {"a line of exactly the kept bytes", {"TOOLON\n"}, {{"TOOLON", 0}}, true},
      {"a partial line waits", {"A\nTOOLONG"}, {{"A", 0}}, true},
      {"over the limit, counting the dropped bytes", {"A\n", "T" + std::string(24, 'x') + "\nB\n"}, {{"A", 0}}, false},
      {"a line at the limit fits", {"T" + std::string(23, 'x') + "\r\n"}, {{"Txxxxx", 18}}, true},
      {"an unended line over the limit", {"A\nxxxxxxxxxxxxxxxxxxxx", "xxxxx"}, {{"A", 0}}, false},
      {"a line at the limit whose LF comes after its CR",
       {std::string(24, 'x') + "\r", "\nB\n"},
       {{std::string(24, 'x'), 0}, {"B", 0}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceivedLines cutter(24, 4, &KeepSix);
    std::vector<ReceivedLine> lines;
    bool fits = true;
    for (const std::string& piece : c.pieces) fits = fits && cutter.Take(piece, lines);
    EXPECT_EQ(Plain(lines), c.lines);
    EXPECT_EQ(fits, c.fits);
  }
}

// Chat, server messages and refusals keep their words and kChatLineBytes of
// their text; every other line is kept whole, however long.
TEST(ReceivedLinesTest, AServerLineKeepsItsWordsAndWhatAHistoryKeepsOfItsText) {
  const std::string text(3 * kChatLineBytes, 'w');
  struct Case {
    std::string line;
    size_t kept;
  };
  const Case cases[] = {
      {"SAID main alice " + text, 16 + kChatLineBytes},   {"SAIDEX  main   alice\t" + text, 21 + kChatLineBytes},
      {"SAIDPRIVATE alice " + text, 18 + kChatLineBytes}, {"SAIDBATTLEEX alice " + text, 19 + kChatLineBytes},
      {"SERVERMSG " + text, 10 + kChatLineBytes},         {"FAILED " + text, 7 + kChatLineBytes},
      {"JOINFAILED main " + text, 16 + kChatLineBytes},   {"CLIENTS main " + text, std::string::npos},
      {"SETSCRIPTTAGS " + text, std::string::npos},       {"said main alice " + text, std::string::npos},
  };
  for (const Case& c : cases) EXPECT_EQ(KeptServerLineBytes(c.line), c.kept) << c.line.substr(0, 24);
  // Words that run to the end of what is given do not tell yet.
  for (const std::string& line : {"SAID " + text, "SAID main " + text, std::string(2 * kChatLineBytes, ' ') + "SAI"})
    EXPECT_EQ(KeptServerLineBytes(line), std::nullopt) << line.substr(0, 24);
}

// The cut is the same however the stream arrives: whole, in the receives a
// socket gives, a byte at a time, and with the words before the text longer
// than the first receive (an author of 2,800 bytes, a first write of 2,100).
TEST(ReceivedLinesTest, TheSameStreamGivesTheSameLinesHoweverItIsCut) {
  const std::string text(200000, 'w');
  const std::string author(2800, 'a');
  const std::string stream = "SAID main " + author + " " + text + "\r\nSAIDPRIVATE " + author + " hi\n" +
                             std::string(3000, ' ') + "SERVERMSG " + text + "\nSAID " + author + "\n";
  const auto feed = [&](size_t first, size_t rest) {
    ReceivedLines cutter(size_t{1} << 20, kChatLineBytes, &KeptServerLineBytes);
    std::vector<ReceivedLine> lines;
    for (size_t at = 0, piece = first; at < stream.size(); at += piece, piece = rest)
      EXPECT_TRUE(cutter.Take(std::string_view(stream).substr(at, piece), lines));
    return Plain(lines);
  };
  const std::vector<Line> whole = feed(stream.size(), stream.size());
  ASSERT_EQ(whole.size(), 4u);
  EXPECT_EQ(whole[0].text.size(), 10 + author.size() + 1 + kChatLineBytes);
  EXPECT_EQ(whole[0].dropped, text.size() - kChatLineBytes);
  EXPECT_EQ(whole[2].text.size(), 3000 + 10 + kChatLineBytes);
  for (const auto& [first, rest] : {std::pair<size_t, size_t>{2100, 4096}, {4096, 4096}, {1, 1}, {2049, 7}})
    EXPECT_EQ(feed(first, rest), whole) << first << " then " << rest;
}

// The text of a line the connection cut is capped with the length it had,
// as a history caps the whole text.
TEST(ReceivedLinesTest, TheTextOfACutLineSaysHowLongItWas) {
  const std::string text(512 << 10, 'w');
  const std::string line = "SAID main alice " + text;
  ProtocolLine cut = ParseProtocolLine(line.substr(0, *KeptServerLineBytes(line)));
  cut.dropped = line.size() - cut.raw.size();
  const std::string kept = TextAfterWords(cut);
  EXPECT_EQ(kept, CapLineText(text));
  EXPECT_TRUE(kept.ends_with(" ... [line cut: it was " + std::to_string(text.size()) + " bytes long]")) << kept;
  EXPECT_EQ(TextAfterWords(ParseProtocolLine(line)), text);
}
