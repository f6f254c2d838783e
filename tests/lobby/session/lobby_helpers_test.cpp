/*
 * Checks the lobby's small text helpers, the platform switch, the script password and the battle
 * option lookup, mostly through tables of inputs and expected results. The option tests build on
 * the name key ones: tags and candidates meet by key, so case and punctuation in a tag name do not
 * matter. The lookup has two forms, one reading the battle directly and one reading tags keyed
 * beforehand, and both must answer alike.
 */
#include "lobby/session/lobby_helpers.h"

#include <set>

#include <gtest/gtest.h>

#include "lobby/session/battle_info.h"

using namespace palvestrine;

TEST(NormalizeName, KeepsAsciiLettersAndDigitsLowerCased) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"-_/-_/", ""},
      {"[AB] Foo_Bar-2", "abfoobar2"},
      {"abfoobar2", "abfoobar2"},
      {"\xc3\x84rger", "rger"},  // both bytes of the letter are dropped
      {"Game/MapOptions/Water_Level", "gamemapoptionswaterlevel"},
  };
  for (const auto& [input, key] : cases) {
    // Both functions must give the same key. A finished key maps to itself, as "abfoobar2" does,
    // so keying twice does no harm.
    EXPECT_EQ(NormalizeName(input), key) << input;
    EXPECT_EQ(NormalizeUserName(input), key) << input;
  }
}

TEST(AsciiHelpers, LowerCaseAndTrimTouchOnlyAscii) {
  // The last two bytes are a UTF-8 capital letter, which must come back unchanged.
  EXPECT_EQ(AsciiLower("MiXeD 1-Z \xc3\x84"), "mixed 1-z \xc3\x84");
  EXPECT_EQ(AsciiTrim(" \t\r\n\v\f"), "");
  EXPECT_EQ(AsciiTrim("  a b  "), "a b");
  EXPECT_EQ(AsciiTrim("x"), "x");
  EXPECT_EQ(AsciiTrim(""), "");
}

TEST(WindowsSwitch, StartsOffAndHoldsWhatIsSet) {
  // Holds only while nothing earlier in the process has set the switch.
  EXPECT_FALSE(IsWindowsPlatform());
  SetWindowsPlatform(true);
  EXPECT_TRUE(IsWindowsPlatform());
  // Also puts the starting value back for tests that run later.
  SetWindowsPlatform(false);
  EXPECT_FALSE(IsWindowsPlatform());
}

TEST(MakeScriptPassword, GivesEightLowerHexDigitsThatVary) {
  // A set drops repeats, so its final size counts the distinct passwords. The 64 draws form 2016
  // pairs, about a one in two million chance of a repeat.
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string password = MakeScriptPassword();
    ASSERT_EQ(password.size(), 8u);
    EXPECT_EQ(password.find_first_not_of("0123456789abcdef"), std::string::npos) << password;
    seen.insert(password);
  }
  // 64 draws of 32 random bits: a repeat is all but impossible.
  EXPECT_EQ(seen.size(), 64u);
}

TEST(FindBattleOption, TheFirstCandidateDecides) {
  BattleInfo battle;
  EXPECT_EQ(FindBattleOption(battle, {"game/waterlevel"}), "");

  battle.scriptTags = {{"game/modoptions/waterlevel", "5"}, {"game/waterlevel", "9"}, {"game/empty", ""}};
  EXPECT_EQ(FindBattleOption(battle, {"game/waterlevel", "game/modoptions/waterlevel"}), "9");
  EXPECT_EQ(FindBattleOption(battle, {"game/modoptions/waterlevel", "game/waterlevel"}), "5");
  // A tag that is present but empty still decides: "missing" is passed over, "game/empty" ends the
  // search, and the "9" is never reached.
  EXPECT_EQ(FindBattleOption(battle, {"missing", "game/empty", "game/waterlevel"}), "");
  EXPECT_EQ(FindBattleOption(battle, {"nothing", "else"}), "");
}

// Pages that look up many options per frame key the tags once; the answers
// are the same.
TEST(FindBattleOption, KeyedTagsGiveTheSameAnswers) {
  BattleInfo battle;
  // The last three tags share the key "gamemapoptionssize", so the keyed form must settle the
  // clash as the direct one does.
  battle.scriptTags = {
      {"game/modoptions/waterlevel", "5"}, {"game/waterlevel", "9"},      {"game/empty", ""},
      {"Game/MapOptions/Size", "2"},       {"game/mapoptions/size", "1"}, {"game/map_options/size", "3"}};
  const std::vector<std::vector<const char*>> asks = {{"game/waterlevel", "game/modoptions/waterlevel"},
                                                      {"game/modoptions/waterlevel", "game/waterlevel"},
                                                      {"missing", "game/empty", "game/waterlevel"},
                                                      {"nothing", "else"},
                                                      {"game/mapoptions/size"},
                                                      {nullptr, "GAME/WATERLEVEL"}};
  const KeyedBattleOptions keyed = KeyBattleOptions(battle);
  for (const auto& candidates : asks)
    EXPECT_EQ(FindBattleOption(keyed, candidates), FindBattleOption(battle, candidates));
  // The loop only compares the two forms, so this pins the value itself.
  EXPECT_EQ(FindBattleOption(keyed, {"game/mapoptions/size"}), "2");
  EXPECT_EQ(FindBattleOption(KeyBattleOptions(BattleInfo()), {"game/waterlevel"}), "");
}

TEST(FindBattleOption, MatchesByNameKeyAndPrefersTheSmallestExactKey) {
  BattleInfo battle;
  battle.scriptTags = {{"game/mapoptions/water_level", "1"}, {"Game/MapOptions/WaterLevel", "2"}};
  // "Game/..." sorts before "game/..." byte-wise.
  EXPECT_EQ(FindBattleOption(battle, {"game/mapoptions/waterlevel"}), "2");
  // Erasing goes by exact spelling, so the "water_level" tag stays and now answers.
  battle.scriptTags.erase("Game/MapOptions/WaterLevel");
  EXPECT_EQ(FindBattleOption(battle, {"game/mapoptions/waterlevel"}), "1");
}
