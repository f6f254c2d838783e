// The pure readers of autohost texts: autobalance, tag words, skills,
// numbers of options, the start-box split and the reply phrases.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/session/autohost_options.h"
#include "lobby/session/autohost_phrases.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

// Both readers run on each row, so a row for one state also proves that the other reader stays
// silent. Two false values mean the text tells nothing about the state. A hyphen doesn't matter:
// "Auto-balance set to off" reads as off.
TEST(AutohostText, AutobalancePhrases) {
  struct Case {
    const char* text;
    bool on;
    bool off;
  };
  const Case cases[] = {
      {"Autobalance is ON", true, false},
      {"Autobalance is now ON", false, false},  // no listed phrase
      {"autobalance 0", false, true},
      {"Autobalance disabled", false, true},
      {"Team change denied: autobalance active", true, false},
      {"balance is on", false, false},  // no "autobalance"
      {"Autobalancing turned on", true, false},
      {"Auto-balance set to off", false, true},
      {"autobalance 1", true, false},
      {"Cannot change team, autobalancing is enabled", true, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAutobalanceOnText(c.text), c.on) << c.text;
    EXPECT_EQ(IsAutobalanceOffText(c.text), c.off) << c.text;
  }
}

// Case and the exclamation mark in "YES!" don't count, but extra words do, so "yes please" is
// refused. The two readers are not opposites: an empty text is neither true nor false, and callers
// can't take a failed IsTrueWord for a "no".
TEST(AutohostText, TrueAndFalseWordsCompareTheWholeKey) {
  for (const char* word : {"Enabled", "YES!", "1", "on", "true"}) EXPECT_TRUE(IsTrueWord(word)) << word;
  for (const char* word : {"enable", "", "yes please", "2", "0"}) EXPECT_FALSE(IsTrueWord(word)) << word;
  for (const char* word : {"0", "Off", "no", "FALSE", "disabled"}) EXPECT_TRUE(IsFalseWord(word)) << word;
  for (const char* word : {"", "1", "none", "nope"}) EXPECT_FALSE(IsFalseWord(word)) << word;
}

TEST(AutohostText, SkillValues) {
  struct Case {
    const char* text;
    bool read;
    double value;
  };
  // Signs and brackets around the number are skipped and text after it is ignored, so "12abc"
  // gives 12 and "  -4e2 " gives -400. "1e999" is beyond the range of a double and is refused, as
  // are "inf" and "nan", which keeps non-finite skills out.
  const Case cases[] = {
      {"#1500", true, 1500},   {"(23.5)", true, 23.5}, {"=17,", true, 17},  {"~12 ]", true, 12}, {"#25.3", true, 25.3},
      {"  -4e2 ", true, -400}, {"12abc", true, 12},    {"[abc]", false, 0}, {"", false, 0},      {"   ", false, 0},
      {"#()", false, 0},       {"1e999", false, 0},    {"inf", false, 0},   {"nan", false, 0},
  };
  for (const Case& c : cases) {
    // The marker shows that a failed read leaves the caller's value untouched: refused rows must
    // still hold -99 afterwards.
    double value = -99;
    EXPECT_EQ(ParseSkillValue(c.text, value), c.read) << c.text;
    EXPECT_DOUBLE_EQ(value, c.read ? c.value : -99) << c.text;
  }
}

TEST(AutohostText, IntegerTokens) {
  // A minus directly after a digit separates rather than signs: "5-3" gives 5 and 3, while the one
  // in "start -20" stays with its number.
  EXPECT_EQ(ExtractIntegers("maxunits 500, start -20 and 5-3"), (std::vector<std::string>{"500", "-20", "5", "3"}));
  // A lone minus comes back as a token of its own, so a caller can't assume that each token
  // converts to a number.
  EXPECT_EQ(ExtractIntegers("a - b"), (std::vector<std::string>{"-"}));
  EXPECT_EQ(ExtractIntegers("--7"), (std::vector<std::string>{"-", "7"}));
  EXPECT_EQ(ExtractIntegers("none"), std::vector<std::string>{});
  EXPECT_EQ(ExtractIntegers("x12"), (std::vector<std::string>{"12"}));
}

TEST(AutohostText, AnOptionsNumberIsTheOneAfterItsWord) {
  const std::vector<OptionPhrase> metal = {{"startmetal"}, {"startingmetal"}};
  // The true flag ties "rc" to the start of the text, where a leading "!" doesn't get in the way.
  // "resource" has no such tie and also matches inside "resources".
  const std::vector<OptionPhrase> resources = {{"rc", true}, {"resource"}};
  struct Case {
    const char* text;
    const std::vector<OptionPhrase>* phrases;
    std::vector<std::string> numbers;
  };
  // Numbers before the phrase are dropped: "team 2 wants startmetal 2000" gives 2000 alone.
  // Everything after it is collected, even the 4 of "4ever", so the list can be longer than the
  // option's own values. Blanks and hyphens inside the phrase are ignored, yet the minus of
  // "start-metal:-5" stays with the 5.
  const Case cases[] = {
      {"team 2 wants startmetal 2000", &metal, {"2000"}},
      {"!startmetal 1000", &metal, {"1000"}},
      {"Starting metal = 3000 (was 1000)", &metal, {"3000", "1000"}},
      {"start-metal:-5", &metal, {"-5"}},
      {"2000 startmetal", &metal, {}},
      {"startmetal", &metal, {}},
      {"nothing here 5", &metal, {}},
      {"!resources 1000 2000", &resources, {"1000", "2000"}},
      {"!rc 1000", &resources, {"1000"}},
      {"the rc 1000", &resources, {}},  // "rc" counts only at the start
      {"Vote for resource 2 3 by 4ever", &resources, {"2", "3", "4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(IntegersAfterPhrase(c.text, *c.phrases), c.numbers) << c.text;
}

// The result tells whether the tag changed, so writing the same value twice returns false the
// second time. The empty value goes first, on a fresh battle, to show that it doesn't even create
// an entry.
TEST(AutohostText, ScriptTagsChangeOnlyForANewNonEmptyValue) {
  BattleInfo battle;
  EXPECT_FALSE(SetBattleScriptTag(battle, "game/modoptions/maxunits", ""));
  EXPECT_TRUE(battle.scriptTags.empty());
  EXPECT_TRUE(SetBattleScriptTag(battle, "game/modoptions/maxunits", "500"));
  EXPECT_FALSE(SetBattleScriptTag(battle, "game/modoptions/maxunits", "500"));
  EXPECT_EQ(battle.scriptTags["game/modoptions/maxunits"], "500");
}

TEST(AutohostText, StartBoxSplit) {
  struct Case {
    const char* text;
    bool read;
    std::string direction;
    int size;
    std::vector<std::vector<int>> boxes;  // ally, left, top, right, bottom
  };
  // Boxes lie on a 0 to 200 grid, so a size in percent doubles: "h 25" gives strips from 0 to 50
  // and from 150 to 200. A missing size means 20, an unreadable one 1, and the rest are held
  // within 1 to 50, including numbers too long for an int. Corners go top left, bottom right, top
  // right, bottom left. The direction is lowercased but kept as typed, so "Horizontal" is not
  // shortened to "h".
  const Case cases[] = {
      {"!split h 25", true, "h", 25, {{0, 0, 0, 200, 50}, {1, 0, 150, 200, 200}}},
      {"!SPLIT V", true, "v", 20, {{0, 0, 0, 40, 200}, {1, 160, 0, 200, 200}}},
      {"split corners 80",
       true,
       "corners",
       50,
       {{0, 0, 0, 100, 100}, {1, 100, 100, 200, 200}, {2, 100, 0, 200, 100}, {3, 0, 100, 100, 200}}},
      {"!split h 0", true, "h", 1, {{0, 0, 0, 200, 2}, {1, 0, 198, 200, 200}}},
      {"!split h x", true, "h", 1, {{0, 0, 0, 200, 2}, {1, 0, 198, 200, 200}}},
      {"!split Horizontal 12abc", true, "horizontal", 12, {{0, 0, 0, 200, 24}, {1, 0, 176, 200, 200}}},
      {"!split c 99999999999999",
       true,
       "c",
       50,
       {{0, 0, 0, 100, 100}, {1, 100, 100, 200, 200}, {2, 100, 0, 200, 100}, {3, 0, 100, 100, 200}}},
      {"!split v -99999999999999", true, "v", 1, {{0, 0, 0, 2, 200}, {1, 198, 0, 200, 200}}},
      {"!split diagonal 10", false, "", 0, {}},
      {"!split", false, "", 0, {}},
      {"!!split h", false, "", 0, {}},
      {"splits h", false, "", 0, {}},
      {"", false, "", 0, {}},
  };
  for (const Case& c : cases) {
    StartBoxSplit split;
    // A wrong verdict stops the whole test, since the fields compared below would mean nothing.
    ASSERT_EQ(ParseStartBoxSplit(c.text, split), c.read) << c.text;
    if (!c.read) continue;
    EXPECT_EQ(split.direction, c.direction) << c.text;
    EXPECT_EQ(split.size, c.size) << c.text;
    std::vector<std::vector<int>> boxes;
    // Flattened into plain numbers so that one comparison covers the count, the order and the
    // edges of the boxes.
    for (const StartRect& r : split.boxes) boxes.push_back({r.ally, r.left, r.top, r.right, r.bottom});
    EXPECT_EQ(boxes, c.boxes) << c.text;
  }
}

// Neither half is enough: "Permission denied" names no subject, and "Team 2 is ready" refuses
// nothing.
TEST(AutohostText, RejectedEditsNeedARefusalAndASubject) {
  EXPECT_TRUE(IsRejectedEditKey(NormalizeName("Team change denied")));
  EXPECT_TRUE(IsRejectedEditKey(NormalizeName("Cannot change team: autobalance is enabled")));
  EXPECT_TRUE(IsRejectedEditKey(NormalizeName("Unable to set ally team")));
  EXPECT_FALSE(IsRejectedEditKey(NormalizeName("Permission denied")));
  EXPECT_FALSE(IsRejectedEditKey(NormalizeName("Team 2 is ready")));
}

TEST(AutohostText, ReconnectReplies) {
  using R = ReconnectReply;
  struct Case {
    const char* text;
    const char* own;
    bool spectator;
    R reply;
  };
  // "Already been added" depends on the role: it is AlreadyAdded for a spectator but Authorized
  // for a player. Acceptance needs the own name, so "Alice added" means nothing to Bob, and an
  // empty name must not match every text. Refusals are read without it, as in the row about "zed".
  const Case cases[] = {
      {"Player Bob has already been added in game", "Bob", true, R::AlreadyAdded},
      {"Player Bob has already been added in game", "Bob", false, R::Authorized},
      {"User [AB]Bob has already been added at start", "[AB]Bob", true, R::AlreadyAdded},
      {"Bob added", "Bob", false, R::Authorized},
      {"bob joined the game", "Bob", true, R::Authorized},
      {"Adding player Bob in game", "Bob", false, R::Authorized},
      {"Adding user Bob", "Bob", false, R::Authorized},
      {"Alice added", "Bob", false, R::None},
      {"Unable to add in-game: invalid script password", "Bob", false, R::Refused},
      {"Unable to find player \"zed\"", "Bob", true, R::Refused},
      {"Ambiguous command", "", false, R::Refused},
      {"Bob added", "", false, R::None},  // no own name: only refusals
      {"Welcome Bob", "Bob", false, R::None},
  };
  for (const Case& c : cases) {
    // Text and name pass through the same normalization, which lets "bob joined the game" match
    // the own name "Bob".
    EXPECT_EQ(ClassifyReconnectReply(NormalizeName(c.text), NormalizeName(c.own), c.spectator), c.reply) << c.text;
  }
}

TEST(AutohostText, VoteAndStartPhrases) {
  EXPECT_EQ(ClassifyVoteFeedback(NormalizeName("New vote: !forcestart (by Alice)")), VoteFeedback::Opens);
  EXPECT_EQ(ClassifyVoteFeedback(NormalizeName("Say !vote y or !vote n")), VoteFeedback::Opens);
  EXPECT_EQ(ClassifyVoteFeedback(NormalizeName("Vote passed.")), VoteFeedback::Closes);
  EXPECT_EQ(ClassifyVoteFeedback(NormalizeName("Poll ended")), VoteFeedback::Closes);
  // A closing phrase wins over an opening one in the same text; otherwise a cancelled vote would
  // be taken as still open.
  EXPECT_EQ(ClassifyVoteFeedback(NormalizeName("vote in progress, vote cancelled")), VoteFeedback::Closes);
  EXPECT_EQ(ClassifyVoteFeedback(NormalizeName("Welcome to my room")), VoteFeedback::None);
  // The word "vote" in ordinary chat is not enough to open or close anything.
  EXPECT_EQ(ClassifyVoteFeedback(NormalizeName("I vote for cake")), VoteFeedback::None);

  EXPECT_EQ(ClassifyStartFeedback(NormalizeName("Not enough players to start")), StartFeedback::Refused);
  // Refusal is decided before success, because this text also contains "game is starting".
  EXPECT_EQ(ClassifyStartFeedback(NormalizeName("Cannot start: game is starting")), StartFeedback::Refused);
  EXPECT_EQ(ClassifyStartFeedback(NormalizeName("Game started")), StartFeedback::Started);
  EXPECT_EQ(ClassifyStartFeedback(NormalizeName("Launching game...")), StartFeedback::Started);
  // The bare command is a request, not an answer, so it must not count as a started game.
  EXPECT_EQ(ClassifyStartFeedback(NormalizeName("!start")), StartFeedback::None);
}
