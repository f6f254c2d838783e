// The whole program as a player meets a battle's map: in the room of a
// battle whose map is a real map archive among the local content, the Room
// page's map box shows the terrain with its lake (pixels read from the test
// display), and a pointer drag across the box orbits the picture; the side
// panel's narrower box keeps its help inside.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/environment.h"
#include "lobby/session/password_digest.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_dump.h"
#include "tests/support/window_pixels.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The page of the last dumped frame; -1 without one.
int DumpedTab(const fs::path& regions) {
  for (const std::string& line : test::ReadLines(regions))
    if (line.rfind("tab ", 0) == 0) return std::stoi(line.substr(4));
  return -1;
}

// The preview's box from the layout dump, in window pixels (left, top,
// right, bottom); false while the dump has none.
bool DumpedPreviewBox(const fs::path& regions, long box[4]) {
  double width = 0.0, height = 0.0;
  for (const std::string& line : test::ReadLines(regions)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "screen") words >> width >> height;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (kind != "preview" || !(words >> x1 >> y1 >> x2 >> y2) || width <= 0 || height <= 0) continue;
    box[0] = std::lround((x1 + 1.0) / 2.0 * width);
    box[1] = std::lround((1.0 - y1) / 2.0 * height);
    box[2] = std::lround((x2 + 1.0) / 2.0 * width);
    box[3] = std::lround((1.0 - y2) / 2.0 * height);
    return box[2] > box[0] && box[3] > box[1];
  }
  return false;
}

// The last dumped frame drew the preview whole (nothing of it prepared,
// installed or drawn in slices) with the pointer resting on it.
bool DumpedPreviewSettledUnderPointer(const fs::path& regions) {
  for (const std::string& line : test::ReadLines(regions))
    if (line.rfind("preview ", 0) == 0)
      return line.find(" pending=0") != std::string::npos && line.find(" hovered=1") != std::string::npos;
  return false;
}

struct BoxColours {
  int water = 0;
  int land = 0;
  std::vector<uint8_t> pixels;  // the inner part, for comparing two pictures
};

class PlayerRoomPreview : public ::testing::Test {
 protected:
  PlayerRoomPreview() {
    server_.SendLine("TASSERVER 0.38 * 8201 0")
        .AwaitLine("LOGIN")
        .SendLine("ACCEPTED bob")
        .SendLine("ADDUSER Host DE 0 1 SPADS")
        .SendLine("ADDUSER bob DE 0 4 Marvolund")
        .SendLine("BATTLEOPENED 7 0 0 Host 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tMap2 1.0\tLake view\tVelmarch 1.4")
        .SendLine("LOGININFOEND")
        // The server puts the user into the battle (as for a forced join).
        .SendLine("JOINBATTLE 7 hash")
        .SendLine("JOINEDBATTLE 7 bob")
        .SendLine("REQUESTBATTLESTATUS");
    server_.Reply("JOIN", {"JOIN main", "CLIENTS main bob"});
  }
  fs::path RegionsFile() const { return dir_.path() / "view-regions.txt"; }
  std::vector<std::string> Environment() const {
    std::vector<std::string> env = test::ProgramEnvironment(dir_.path());
    env.insert(env.end(), {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(server_.port()),
                           "SPRING_MAP_MIRROR_URL=http://127.0.0.1:1/maps",
                           "SPRING_CONTENT_PATH=" + (dir_.path() / "content").string(),
                           "MARVOLUND_VIEW_REGIONS=" + RegionsFile().string()});
    return env;
  }
  // What the box shows now, 8 pixels inside its border and above its help line.
  BoxColours Box(const long box[4]) const {
    BoxColours colours;
    test::WindowPixels screen;
    if (!test::ReadWindowPixels(player_->WindowId(), screen)) return colours;
    const long bottom = box[3] - (box[3] - box[1]) / 5;
    for (long y = box[1] + 8; y < bottom && y < screen.height; ++y) {
      for (long x = box[0] + 8; x < box[2] - 8 && x < screen.width; ++x) {
        const uint8_t* p = screen.At(static_cast<int>(x), static_cast<int>(y));
        colours.pixels.insert(colours.pixels.end(), p, p + 3);
        if (p[2] > p[0] + 30 && p[2] > p[1]) ++colours.water;
        if ((p[1] > p[2] || p[0] > p[2]) && p[0] + p[1] + p[2] > 60) ++colours.land;
      }
    }
    return colours;
  }

  test::TempDir dir_;
  test::FakeLobbyServer server_;
  std::unique_ptr<test::DisplayPlayer> player_;
};

}  // namespace

TEST_F(PlayerRoomPreview, TheRoomShowsTheMapsTerrainAndADragOrbitsIt) {
  fs::create_directories(dir_.path() / "content" / "maps");
  fs::copy_file(test::FixtureMap(2, ".sdz"), dir_.path() / "content" / "maps" / "Map2.sdz");
  test::WriteFile(dir_.path() / "config" / "Marvolund" / "marvolund.json",
                  "{\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("hunter2") + "\"}");
  player_ = std::make_unique<test::DisplayPlayer>(EnvironmentValueOr("MARVOLUND_BIN", ""),
                                                  std::vector<std::string>{"marvolund"}, dir_.path(), Environment());
  ASSERT_TRUE(player_->WaitForWindow(120s)) << player_->Output();
  // The server put bob in the room: the player turns to its page.
  test::DumpedRegion tab;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        return player_->Title().find("| room 7") != std::string::npos &&
               test::FindLeftmostRegion(RegionsFile(), "SelectTab", 4, tab);
      },
      60s))
      << player_->Title();
  long tabX = 0, tabY = 0;
  test::RegionCentrePixels(tab, 1600, 900, tabX, tabY);
  ASSERT_TRUE(player_->Click(tabX, tabY)) << player_->XdoLog();
  ASSERT_TRUE(test::WaitFor([&] { return DumpedTab(RegionsFile()) == 4; }, 60s)) << player_->Output();

  long box[4] = {};
  ASSERT_TRUE(test::WaitFor([&] { return DumpedPreviewBox(RegionsFile(), box); }, 30s));
  // The map is read and prepared in the background; then the box shows its
  // slopes and the lake in its middle.
  BoxColours shown;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        shown = Box(box);
        return shown.water > 200 && shown.land > 2000;
      },
      60s))
      << "water " << shown.water << " land " << shown.land << "\n"
      << player_->Output();

  // The pointer rests in the box (which then shows its help line): the
  // picture stands still (once the toast saying the server put bob in the
  // room, which may lie over it, has gone).
  ASSERT_TRUE(test::WaitFor(
      [&] {
        const std::vector<std::string> lines = test::ReadLines(RegionsFile());
        return std::none_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("notification ", 0) == 0; });
      },
      30s));
  const long cx = (box[0] + box[2]) / 2;
  const long cy = (box[1] + box[3]) / 2;
  ASSERT_TRUE(player_->MoveTo(cx, cy));
  // Once the program has drawn the whole picture under the pointer, two
  // looks 300 ms apart agree (a busy machine may put the frame that shows
  // the pointer's help on the screen late), and a picture that moved by
  // itself never would.
  BoxColours resting;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        if (!DumpedPreviewSettledUnderPointer(RegionsFile())) return false;
        const BoxColours before = Box(box);
        std::this_thread::sleep_for(300ms);
        resting = Box(box);
        return before.pixels == resting.pixels;
      },
      30s))
      << "the picture under the pointer never stood still";
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(Box(box).pixels, resting.pixels) << "nothing moves by itself";

  // A drag to the right orbits it.
  ASSERT_TRUE(player_->Drag(cx, cy, cx + (box[2] - box[0]) / 4, cy)) << player_->XdoLog();
  BoxColours orbited;
  size_t changed = 0;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        orbited = Box(box);
        changed = 0;
        for (size_t i = 0; i + 2 < orbited.pixels.size() && orbited.pixels.size() == resting.pixels.size(); i += 3)
          changed += orbited.pixels[i] != resting.pixels[i] || orbited.pixels[i + 1] != resting.pixels[i + 1] ||
                     orbited.pixels[i + 2] != resting.pixels[i + 2];
        return changed > resting.pixels.size() / 3 / 20;
      },
      20s))
      << changed << " of " << resting.pixels.size() / 3 << " pixels changed";
  EXPECT_GT(orbited.land, 1000) << "still the map, from another side";

  // The Battles page's side panel previews the selected battle's map in a
  // narrower box: the pointer on it shows its help, wrapped inside it.
  ASSERT_TRUE(player_->Key("Escape"));
  ASSERT_TRUE(player_->Key("4"));
  ASSERT_TRUE(test::WaitFor([&] { return DumpedTab(RegionsFile()) == 3; }, 30s)) << player_->Output();
  test::DumpedRegion row;
  ASSERT_TRUE(test::WaitFor([&] { return test::FindLeftmostRegion(RegionsFile(), "SelectBattleRow", 7, row); }, 30s));
  long x = 0, y = 0;
  test::RegionCentrePixels(row, 1600, 900, x, y);
  ASSERT_TRUE(player_->Click(x, y)) << player_->XdoLog();
  long side[4] = {};
  ASSERT_TRUE(
      test::WaitFor([&] { return DumpedPreviewBox(RegionsFile(), side) && side[2] - side[0] < box[2] - box[0]; }, 30s));
  ASSERT_TRUE(test::WaitFor([&] { return Box(side).land > 1000; }, 60s)) << "the map in the side panel";
  ASSERT_TRUE(player_->MoveTo((side[0] + side[2]) / 2, (side[1] + side[3]) / 2));
  const std::string hint = "Drag to orbit. Middle-drag to pan. Wheel to zoom.";
  std::vector<test::DumpedBox> lines;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        lines.clear();
        std::string help;
        for (const test::DumpedBox& text : test::ReadDumpedTextBoxes(RegionsFile()))
          if (text.text.size() > 3 && hint.find(text.text) != std::string::npos) {
            lines.push_back(text);
            help += (help.empty() ? "" : " ") + text.text;
          }
        return help == hint;
      },
      30s))
      << test::JoinedDumpedTexts(RegionsFile(), "\n");
  for (const test::DumpedBox& line : lines) {
    EXPECT_GE((line.x1 + 1.0) / 2.0 * 1600, side[0] - 1.0) << line.text;
    EXPECT_LE((line.x2 + 1.0) / 2.0 * 1600, side[2] + 1.0) << line.text << " runs out of the box";
    EXPECT_GE((1.0 - line.y1) / 2.0 * 900, side[1] - 1.0) << line.text;
    EXPECT_LE((1.0 - line.y2) / 2.0 * 900, side[3] + 1.0) << line.text;
  }

  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output() << player_->XdoLog();
}
