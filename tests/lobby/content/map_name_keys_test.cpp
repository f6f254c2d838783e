// The one map-name rule: a map's own name from its map info, and how a
// battle's, a mirror's or a download's name finds a local map.
#include <string>

#include <gtest/gtest.h>

#include "lobby/content/map_name_keys.h"

using namespace palvestrine;

TEST(MapNameKeys, TheOwnNameIsTheMapInfosNameAndVersion) {
  const struct {
    const char* what;
    std::string text;
    std::string name;
  } rows[] = {
      {"name and version", "local mapinfo = {\n  name = \"TestMap\",\n  version = \"1.0\",\n}\nreturn mapinfo",
       "TestMap 1.0"},
      {"a name that holds its version", "return { name = 'Foo-2.1', version = '2.1' }", "Foo-2.1"},
      {"no version", "return { name = \"Bare\" }", "Bare"},
      {"an empty version", "return { name = \"Bare\", version = \"\" }", "Bare"},
      {"a numeric version reads as Lua prints it", "return { name = \"Num\", version = 2.50 }", "Num 2.5"},
      {"long strings", "return { name = [[Long Name]], version = [==[v3]==] }", "Long Name v3"},
      {"escapes", "return { name = \"Say \\\"Hi\\\"\", version = \"1\" }", "Say \"Hi\" 1"},
      {"comments and other keys are passed over",
       "-- name = \"Comment\"\nlocal mapinfo = {\n --[[ name = \"Block\" ]]\n shortname = \"Short\",\n"
       " description = \"name = 'Text'\",\n name = \"Real\", -- version = \"9\"\n version = \"2\",\n}",
       "Real 2"},
      {"names in nested tables are not the map's",
       "return { teams = { [0] = { name = \"Team\" } }, custom = { version = \"7\" }, name = \"Top\", version = \"1\" "
       "}",
       "Top 1"},
      {"a comparison is no field", "return { name == \"x\", version = \"1\" }", ""},
      {"no name", "return { version = \"1.0\" }", ""},
      {"no table", "name = \"Global\"", ""},
      {"an unclosed string", "return { name = \"Open", "Open"},
      {"empty", "", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(MapOwnNameFromMapInfo(row.text), row.name) << row.what;
  EXPECT_EQ(MapOwnName("Tundra", "v2"), "Tundra v2");
  EXPECT_EQ(MapOwnName("", "1.0"), "");
}

// A battle's map is a map whose own name is read only by that name, byte for
// byte, as the engine loads it; a file name finds it by any of its keys. A
// map whose own name could not be read answers to its file names either way.
TEST(MapNameKeys, AReadNameIsWhatBattlesMatchAnUnreadOneKeepsTheFileNames) {
  MapRecord named;
  named.name = "testmap";
  named.file_name = "testmap.sd7";
  named.map_name = "TestMap 1.0";
  MapRecord unread;
  unread.name = "Red_Rock_3";
  unread.file_name = "Red_Rock_3.sdz";
  const struct {
    const MapRecord& map;
    const char* wanted;
    int battle, file;  // the scores as a battle's map and as a file name
  } rows[] = {
      {named, "TestMap 1.0", 1000, 1000},
      {named, "test_map-1.0", 0, 1000},  // the engine takes no other spelling
      {named, "testmap 1.0", 0, 1000},
      {named, "TestMap", 0, 700},  // the file's stem, after every own name
      {named, "testmap.0", 0, 650},
      {named, "TestMap 1", 0, 0},  // not its own name without the ".0"
      {named, "TestMap 2.0", 0, 0},
      {named, "testmap.sd7", 0, 950},  // a file name finds the file
      {named, "TESTMAP.sdz", 0, 800},  // another archive of the same stem
      {named, "testmap_1.0.sd7", 0, 800},
      {unread, "Red Rock 3", 1000, 1000},
      {unread, "Red_Rock_3.sdz", 950, 950},
      {unread, "Red Rock 3.0", 900, 900},
      {unread, "Red_Rock_3.sdz.0", 850, 850},
      {unread, "Red Rock 3.1", 0, 0},
      {unread, "Red Rock", 0, 0},  // never a part of a name
      {unread, "", 0, 0},
      {unread, "--", 0, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(MapNameKeys(row.map).Match(row.wanted, MapNameUse::Battle), row.battle) << row.wanted;
    EXPECT_EQ(MapNameKeys(row.map).Match(row.wanted, MapNameUse::File), row.file) << row.wanted;
  }
  // A mirror entry or a download names a map by its file.
  EXPECT_TRUE(
      MapNameKeys::OfFileName("comet_catcher_redux_3.sd7").Names("Comet Catcher Redux 3.0", MapNameUse::Battle));
  EXPECT_FALSE(MapNameKeys::OfFileName("comet_catcher_redux_3.sd7").Names("Comet Catcher Redux", MapNameUse::Battle));
  EXPECT_EQ(MapServerName(named), "TestMap 1.0");
  EXPECT_EQ(MapServerName(unread), "Red_Rock_3");
}

// A mirror may leave the version out of a map's file name: the name without
// its version is what such a file is named after.
TEST(MapNameKeys, ANameWithoutItsVersion) {
  const std::pair<const char*, const char*> rows[] = {
      {"NAME 1.0", "NAME"},
      {"Lake Isle v4a", "Lake Isle"},
      {"Delta_3.1", "Delta"},
      {"Redux 3", "Redux 3"},  // a bare number may be part of the name
      {"Tabula-V2.1", "Tabula"},
      {"Comet Catcher Redux", "Comet Catcher Redux"},  // no version at its end
      {"TestMap", "TestMap"},
      {"1.0", "1.0"},  // nothing would be left
      {" 2", " 2"},
      {"Map 2 beta!", "Map 2 beta!"},
  };
  for (const auto& [name, without] : rows) EXPECT_EQ(MapNameWithoutVersion(name), without) << name;
}
