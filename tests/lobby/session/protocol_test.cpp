/*
 * Pins down the text that passes between the lobby client and its server by comparing results with
 * fixed strings and numbers. The hash tests come first because the login and registration lines
 * carry the Base64 of an MD5 as their password word. Server lines then go through
 * ParseProtocolLine into ParseBattleOpened, both for full announcements and for broken ones. The
 * builder tests cover the opposite direction, including arguments that are refused or altered, and
 * the last test packs and unpacks status words. The tests share no fixture, only the Hex helper,
 * so each one sets up its own input.
 */
#include "lobby/session/protocol.h"

#include <gtest/gtest.h>

#include "lobby/session/md5.h"
#include "lobby/session/password_digest.h"
#include "lobby/session/settings.h"
#include "lobby/session/status_words.h"

using namespace palvestrine;

namespace {

// Writes two digits per byte, high half first, so 0xd4 becomes "d4" and a 16-byte hash gives 32
// characters.
std::string Hex(const Md5Hash& hash) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : hash) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace

// The 80-digit case is longer than one 64-byte block, so it also checks that state carries over
// from one block to the next.
TEST(Md5Digest, MatchesTheRfc1321TestSuite) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(Hex(Md5Digest(input)), expected) << '"' << input << '"';
}

// MD5 adds one marker byte and an eight-byte length. With 55 bytes that makes 55 + 1 + 8 = 64,
// exactly one block; with 56 the length no longer fits and a second block is needed. The 1000-byte
// case runs through 16 blocks.
TEST(Md5Digest, HandlesEveryPaddingBoundary) {
  // 55, 56, 63, 64 and 65 bytes straddle the one- and two-block padding cases.
  const std::pair<size_t, std::string> cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"}, {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"}, {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"}, {1000, "cabe45dcc9ae5b66ba86600cca6b8ba8"},
  };
  for (const auto& [size, expected] : cases) EXPECT_EQ(Hex(Md5Digest(std::string(size, 'a'))), expected) << size;
}

// The last input needs its explicit length of 3, since a plain literal would end at the zero byte.
// Its bits split into the values 63, 63, 56 and 0, which gives "//4A" and also exercises bytes
// above 127.
TEST(Base64Encode, MatchesTheRfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(Base64Encode(input), expected);
}

// The 16 raw hash bytes are encoded, not their hex form: six groups of four characters make 24,
// the last group ending in "==". Hex text would give 44.
TEST(PasswordDigest, IsTheBase64OfTheMd5) {
  EXPECT_EQ(PasswordDigest(""), "1B0C2L2PlpHlcYnY0EgItt==");
  EXPECT_EQ(PasswordDigest("password"), "X04CY1muQyGdumbhnZBRoM==");
  // The input holds a two-byte UTF-8 letter, quotes, and a backslash followed by the letter r, not
  // a carriage return. The bytes are hashed as they stand, without unescaping.
  EXPECT_EQ(PasswordDigest("p\xc3\xa4ss \"w\\rd\""), "mxDpSIZIZ4B3Wcm4qIrfWY==");
  EXPECT_EQ(PasswordDigest("anything at all").size(), 24u);
}

TEST(ParseProtocolLine, SplitsAtRunsOfWhiteSpace) {
  const ProtocolLine said = ParseProtocolLine("SAID  main   someuser hi  there");
  EXPECT_EQ(said.raw, "SAID  main   someuser hi  there");
  EXPECT_EQ(said.command, "SAID");
  EXPECT_EQ(said.args, (std::vector<std::string>{"main", "someuser", "hi", "there"}));

  // Leading white space must not yield an empty command, and vertical tab, form feed and carriage
  // return separate words just as blanks do.
  const ProtocolLine mixed = ParseProtocolLine(" \tCLIENTSTATUS\tbob\v\f4\r");
  EXPECT_EQ(mixed.command, "CLIENTSTATUS");
  EXPECT_EQ(mixed.args, (std::vector<std::string>{"bob", "4"}));

  for (const char* blank : {"", "   ", " \t\r\n "}) {
    const ProtocolLine empty = ParseProtocolLine(blank);
    EXPECT_TRUE(empty.command.empty());
    EXPECT_TRUE(empty.args.empty());
  }
  EXPECT_EQ(ParseProtocolLine("Ping").command, "Ping");  // case is kept
}

TEST(ParseBattleOpened, ReadsEveryFieldOfAFullAnnouncement) {
  // Ten words follow the command, then five texts separated by TABs. The first text starts after a
  // blank, not a TAB, and texts may contain blanks, so they can't be taken from the split words
  // alone.
  const BattleInfo b = ParseBattleOpened(
      ParseProtocolLine("BATTLEOPENED 12 0 0 hostuser 10.0.0.5 8452 16 1 0 -1234 recoil\t105.1.1-1234\tSome Map 2\t"
                        "Team game, all welcome\tGame 1.2"));
  EXPECT_EQ(b.id, 12);
  EXPECT_EQ(b.natType, 0);
  EXPECT_EQ(b.founder, "hostuser");
  EXPECT_EQ(b.hostIp, "10.0.0.5");
  EXPECT_EQ(b.hostPort, 8452);
  EXPECT_EQ(b.maxPlayers, 16);
  EXPECT_TRUE(b.passworded);
  EXPECT_EQ(b.rank, 0);
  EXPECT_EQ(b.mapHash, "-1234");
  EXPECT_EQ(b.engineName, "recoil");
  EXPECT_EQ(b.engineVersion, "105.1.1-1234");
  EXPECT_EQ(b.mapName, "Some Map 2");
  EXPECT_EQ(b.title, "Team game, all welcome");
  EXPECT_EQ(b.gameName, "Game 1.2");
  // The announcement carries neither of these two, so they keep their initial values.
  EXPECT_EQ(b.syncState, 0);
  EXPECT_TRUE(b.scriptTags.empty());
}

TEST(ParseBattleOpened, ShortOrMalformedAnnouncements) {
  struct Case {
    const char* line;
    int id, maxPlayers;
    bool passworded;
    const char *mapHash, *engine, *version, *map, *title, *game;
  };
  // Fields are read from left to right and the first unreadable one ends the reading: what came
  // before it stays, while the texts at the end are not read either. In the last case the second
  // blank before "e e" is not part of the engine name.
  const Case cases[] = {
      // Only three texts: title and game stay empty.
      {"ADDOPENBATTLE 3 0 1 h 1.2.3.4 8452 8 0 2 77 recoil\t105.0\tMap", 3, 8, false, "77", "recoil", "105.0", "Map",
       "", ""},
      // A TAB in place of the blank after the map hash shifts the texts by one.
      {"BATTLEOPENED 3 0 1 h 1.2.3.4 8452 8 0 2 77\trecoil\t105.0\tMap\tTitle\tGame", 3, 8, false, "77", "", "recoil",
       "105.0", "Map", "Title"},
      // A port that is not a number: maxPlayers and everything after keep their initial values.
      {"BATTLEOPENED 3 0 1 h 1.2.3.4 port 8 0 2 77 recoil\tv\tm\tt\tg", 3, 0, false, "", "", "", "", "", ""},
      // A passworded word other than 0 or 1 stops the reading there.
      {"BATTLEOPENED 3 0 1 h 1.2.3.4 8452 8 2 2 77 recoil\tv\tm\tt\tg", 3, 8, false, "", "", "", "", "", ""},
      // Nothing after the command.
      {"BATTLEOPENED", -1, 0, false, "", "", "", "", "", ""},
      // Extra texts after the fifth are ignored; inner blanks stay.
      {"BATTLEOPENED 9 0 0 h ip 1 4 1 0 x  e e\tv\tm m\tt t\tg g\textra", 9, 4, true, "x", "e e", "v", "m m", "t t",
       "g g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const BattleInfo b = ParseBattleOpened(ParseProtocolLine(c.line));
    EXPECT_EQ(b.id, c.id);
    EXPECT_EQ(b.maxPlayers, c.maxPlayers);
    EXPECT_EQ(b.passworded, c.passworded);
    EXPECT_EQ(b.mapHash, c.mapHash);
    EXPECT_EQ(b.engineName, c.engine);
    EXPECT_EQ(b.engineVersion, c.version);
    EXPECT_EQ(b.mapName, c.map);
    EXPECT_EQ(b.title, c.title);
    EXPECT_EQ(b.gameName, c.game);
  }
}

// The number exceeds a 32-bit int. It is neither wrapped nor clamped, and the empty founder shows
// that reading stopped at the id.
TEST(ParseBattleOpened, AnIdOutOfRangeLeavesTheInitialValue) {
  const BattleInfo b = ParseBattleOpened(ParseProtocolLine("BATTLEOPENED 99999999999 0 0 h ip 1 4 1 0 x e"));
  EXPECT_EQ(b.id, -1);
  EXPECT_TRUE(b.founder.empty());
}

TEST(ProtocolBuilders, BuildTheLinesOfEveryCommand) {
  Settings settings;
  settings.username = "bob";
  SetPassword(settings, "password");
  // In the first status word, ready gives 2, team 2 << 2 = 8, ally 1 << 6 = 64, a player rather
  // than a spectator 1024, sync 1 << 22 = 4194304 and side 1 << 24 = 16777216. In the join lines,
  // "*" holds the place of an empty room password only when another word follows; otherwise that
  // word would be taken for the password.
  const std::pair<std::string, std::string> cases[] = {
      {BuildLoginCommand(settings), "LOGIN bob X04CY1muQyGdumbhnZBRoM== 0 * Marvolund 0.1\t0\tu sp"},
      {BuildRegisterCommand(settings), "REGISTER bob X04CY1muQyGdumbhnZBRoM=="},
      {BuildConfirmAgreementCommand("1234"), "CONFIRMAGREEMENT 1234"},
      {BuildConfirmAgreementCommand(""), "CONFIRMAGREEMENT"},
      {BuildJoinCommand("main"), "JOIN main"},
      {BuildSayCommand("main", "hello  there"), "SAY main hello  there"},
      {BuildSayPrivateCommand("alice", "hi"), "SAYPRIVATE alice hi"},
      {BuildSayBattleCommand("!start"), "SAYBATTLE !start"},
      {BuildJoinBattleCommand(42, "", ""), "JOINBATTLE 42"},
      {BuildJoinBattleCommand(42, "", "0a1b2c3d"), "JOINBATTLE 42 * 0a1b2c3d"},
      {BuildJoinBattleCommand(42, "secret", ""), "JOINBATTLE 42 secret"},
      {BuildJoinBattleCommand(42, "secret", "0a1b2c3d"), "JOINBATTLE 42 secret 0a1b2c3d"},
      {BuildLeaveBattleCommand(), "LEAVEBATTLE"},
      {BuildSetScriptTagsCommand("game/players/bob/skill", "25"), "SETSCRIPTTAGS game/players/bob/skill=25"},
      // Ready player, team 2, ally 1, side 1, colour 0x0000FF (blue), which
      // goes out with its blue in the third byte.
      {BuildMyBattleStatusCommand(true, false, 2, 1, 1, 255, 1),
       "MYBATTLESTATUS " + std::to_string(2 + 8 + 64 + 1024 + 4194304 + 16777216) + " 16711680"},
      {BuildMyBattleStatusCommand(false, false, 0, 0, 0, 0x123456, 1),
       "MYBATTLESTATUS " + std::to_string(1024 + 4194304) + " " + std::to_string(0x563412)},
      // Unsynced: 2 in bits 22..23.
      {BuildMyBattleStatusCommand(false, false, 0, 0, 0, 0x123456, 2),
       "MYBATTLESTATUS " + std::to_string(1024 + 8388608) + " " + std::to_string(0x563412)},
      // Masked, not clamped: team 17 -> 1, ally 20 -> 4; a spectator; a negative colour is 0.
      {BuildMyBattleStatusCommand(false, true, 17, 20, 0, -5, 1),
       "MYBATTLESTATUS " + std::to_string((1 << 2) + (4 << 6) + 4194304) + " 0"},
  };
  for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected);

  // Set after the table, whose lines are already built, so the register line there shows the form
  // without an address.
  settings.registration_email = "bob@example.org";
  EXPECT_EQ(BuildRegisterCommand(settings), "REGISTER bob X04CY1muQyGdumbhnZBRoM== bob@example.org");
}

// The digest equals PasswordDigest(""), so the password word is still present and the words after
// it keep their positions.
TEST(ProtocolBuilders, NoStoredPasswordSendsTheDigestOfTheEmptyPassword) {
  Settings settings;
  EXPECT_EQ(BuildLoginCommand(settings), "LOGIN guest 1B0C2L2PlpHlcYnY0EgItt== 0 * Marvolund 0.1\t0\tu sp");
  EXPECT_EQ(BuildRegisterCommand(settings), "REGISTER guest 1B0C2L2PlpHlcYnY0EgItt==");
}

// A carriage return or a line feed alone is enough to refuse the whole command, and the refusal is
// an empty string. Callers have to tell that apart from a line to send.
TEST(ProtocolBuilders, RefuseArgumentsThatWouldAddALine) {
  Settings settings;
  settings.username = "bob\nSAY main injected";
  EXPECT_EQ(BuildLoginCommand(settings), "");
  EXPECT_EQ(BuildRegisterCommand(settings), "");
  // The username keeps its default here, so only the address can cause the refusal.
  Settings email;
  email.registration_email = "a@b\r\nJOIN x";
  EXPECT_EQ(BuildRegisterCommand(email), "");
  EXPECT_EQ(BuildConfirmAgreementCommand("1\n2"), "");
  EXPECT_EQ(BuildJoinCommand("main\r"), "");
  EXPECT_EQ(BuildSayCommand("main", "line one\nline two"), "");
  EXPECT_EQ(BuildSayCommand("ma\nin", "text"), "");
  EXPECT_EQ(BuildSayPrivateCommand("alice", "a\rb"), "");
  EXPECT_EQ(BuildSayBattleCommand("!start\nLEAVEBATTLE"), "");
  EXPECT_EQ(BuildJoinBattleCommand(1, "", "pw\n"), "");
  EXPECT_EQ(BuildJoinBattleCommand(1, "room\n", ""), "");
  EXPECT_EQ(BuildSetScriptTagsCommand("k\n", "v"), "");
  EXPECT_EQ(BuildSetScriptTagsCommand("k", "v\r"), "");
}

// Unlike the other builders, this one replaces line breaks and TABs with blanks, one for one,
// which is why the title keeps a trailing blank. A TAB left in the title would push the game name
// into the wrong field. A player limit of 0 goes out as 8.
TEST(ProtocolBuilders, OpenBattleFillsDefaultsAndKeepsExactlyFourTabs) {
  EXPECT_EQ(BuildOpenBattleCommand(BattleInfo{}),
            "OPENBATTLE 0 0 * 8452 8 1 0 0 recoil\tunknown\tUnknownMap\tMarvolund hosted battle\tUnknownGame");
  BattleInfo b;
  b.maxPlayers = 12;
  b.engineName = "recoil";
  b.engineVersion = "105.1";
  b.mapName = "Map\nName";
  b.title = "Title\twith tab\r";
  b.gameName = "Game 1.0";
  EXPECT_EQ(BuildOpenBattleCommand(b),
            "OPENBATTLE 0 0 * 8452 12 1 0 0 recoil\t105.1\tMap Name\tTitle with tab \tGame 1.0");
}

// Neighbouring fields hold different values, so an overlap in the word would show up as a changed
// field. The mask at the end sets bits 0, 18 to 21 and 28 to 31, which belong to no field.
TEST(StatusWords, RoundTripEveryField) {
  BattleStatus s;
  s.ready = true;
  s.team = 15;
  s.ally = 9;
  s.player = true;
  s.handicap = 100;
  s.sync = 2;
  s.side = 3;
  const BattleStatus back = BattleStatus::FromWord(s.ToWord());
  EXPECT_EQ(back.ready, true);
  EXPECT_EQ(back.team, 15);
  EXPECT_EQ(back.ally, 9);
  EXPECT_EQ(back.player, true);
  EXPECT_EQ(back.handicap, 100);
  EXPECT_EQ(back.sync, 2);
  EXPECT_EQ(back.side, 3);
  // Unused bits of a received word are ignored.
  EXPECT_EQ(BattleStatus::FromWord(0xF03C0001u).ToWord(), 0u);

  // Rank 5 sits above the two flags as 5 << 2 = 20. The word 151 comes in and 23 goes back out,
  // because bit 7 is not kept.
  const ClientStatus c = ClientStatus::FromWord(1 | 2 | (5 << 2) | 0x80);
  EXPECT_TRUE(c.inGame);
  EXPECT_TRUE(c.away);
  EXPECT_EQ(c.rank, 5);
  EXPECT_EQ(c.ToWord(), 1u | 2u | (5u << 2));
}
