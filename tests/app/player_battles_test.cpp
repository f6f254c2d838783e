// The Battles page as a player meets it, against the scripted lobby server:
// the battles the server announces are listed (one row per battle, found in
// the view's layout dump), and a double click on a row joins that battle.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/environment.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Drives the whole program against a scripted lobby server to check that announced battles can be
// seen and joined. The server's script announces three battles after the login, the program writes
// its layout to a text file, and Tab, Rows and Centre read that file afresh at each call. The test
// turns what they find into mouse moves and clicks, then judges the outcome by the lines the
// server received and by the page the dump shows.
std::string Opened(int id, const std::string& founder, const std::string& map) {
  return "BATTLEOPENED " + std::to_string(id) + " 0 0 " + founder + " 127.0.0.1 8452 8 0 0 -1234 recoil\t105.1\t" +
         map + "\tOpen game\tVelmarch 1.4";
}

// Edges in view coordinates, where -1 to 1 spans the window and y grows upwards, so y1 is the top
// edge and y2 the bottom.
struct Row {
  int id = -1;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class PlayerBattles : public ::testing::Test {
 protected:
  PlayerBattles() {
    server_.SendLine("TASSERVER 0.38 * 8201 0")
        .AwaitLine("LOGIN")
        .SendLine("ACCEPTED bob")
        .SendLine(Opened(21, "alice", "Red Rock"))
        .SendLine(Opened(22, "carol", "Blue Lake"))
        .SendLine(Opened(23, "dave", "Dry Gulch"));
    server_.Reply("JOIN", {"JOIN main", "CLIENTS main bob"});
  }
  fs::path RegionsFile() const { return dir_.path() / "view-regions.txt"; }
  // The last dumped frame: its page and screen, and its battle rows.
  int Tab() const {
    for (const std::string& line : test::ReadLines(RegionsFile()))
      if (line.rfind("tab ", 0) == 0) return std::atoi(line.c_str() + 4);
    // Without a tab record the result matches no page, so a caller that polls keeps waiting.
    return -1;
  }
  // A line counts only if all its numbers can be read, which drops records of other kinds and ones
  // that lack a field.
  std::vector<Row> Rows() const {
    std::vector<Row> rows;
    for (const std::string& line : test::ReadLines(RegionsFile())) {
      std::istringstream words(line);
      std::string kind, name;
      Row r;
      if (words >> kind >> name >> r.id >> r.x1 >> r.y1 >> r.x2 >> r.y2 && kind == "region" &&
          name == "SelectBattleRow")
        rows.push_back(r);
    }
    return rows;
  }
  // The centre of a region in window pixels (the dump's screen size).
  bool Centre(const std::string& action, int arg, long& x, long& y) const {
    double width = 0, height = 0;
    for (const std::string& line : test::ReadLines(RegionsFile())) {
      std::istringstream words(line);
      std::string kind, name;
      int a = 0;
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      words >> kind;
      if (kind == "screen") words >> width >> height;
      if (kind != "region" || !(words >> name >> a >> x1 >> y1 >> x2 >> y2) || name != action || a != arg) continue;
      // On a screen 1600 wide, edges of -0.5 and 0 have their middle at -0.25, which gives 0.75 /
      // 2 * 1600 = 600. The vertical formula is turned round, because pixels count down from the
      // top.
      x = std::lround(((x1 + x2) / 2 + 1.0) / 2.0 * width);
      y = std::lround((1.0 - (y1 + y2) / 2) / 2.0 * height);
      // False also when the region came before any screen record, as the size is still 0 then.
      return width > 0 && height > 0;
    }
    return false;
  }
  void Start() {
    std::vector<std::string> env = test::ProgramEnvironment(dir_.path());
    env.insert(env.end(),
               {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(server_.port()),
                "PALVESTRINE_USER=bob", "PALVESTRINE_PASSWORD=hunter2", "SPRING_MAP_MIRROR_URL=http://127.0.0.1:1/maps",
                "MARVOLUND_VIEW_REGIONS=" + RegionsFile().string()});
    player_ = std::make_unique<test::DisplayPlayer>(EnvironmentValueOr("MARVOLUND_BIN", ""),
                                                    std::vector<std::string>{"marvolund"}, dir_.path(), env);
    ASSERT_TRUE(player_->WaitForWindow(120s)) << player_->Output();
  }

  test::TempDir dir_;
  test::FakeLobbyServer server_;
  // Destroyed before the server and the folder, being declared last.
  std::unique_ptr<test::DisplayPlayer> player_;
};

}  // namespace

TEST_F(PlayerBattles, TheServersBattlesAreListedAndADoubleClickJoinsTheOneClicked) {
  Start();
  ASSERT_TRUE(server_.WaitForLineStartingWith("LOGIN bob ", 60s));
  ASSERT_TRUE(server_.WaitForLine("JOIN main", 30s));
  long x = 0, y = 0;
  // The tab is looked up until it appears, as the program writes the dump while it runs.
  ASSERT_TRUE(test::WaitFor([&] { return Centre("SelectTab", 3, x, y); }, 60s)) << player_->Output();
  ASSERT_TRUE(player_->MoveTo(x, y) && player_->Press() && player_->Release()) << player_->XdoLog();

  // One row per announced battle, carrying its id, one below the other.
  ASSERT_TRUE(test::WaitFor([&] { return Tab() == 3 && Rows().size() == 3; }, 30s)) << test::ReadFile(RegionsFile());
  const std::vector<Row> rows = Rows();
  std::set<int> ids;
  for (const Row& r : rows) ids.insert(r.id);
  EXPECT_EQ(ids, (std::set<int>{21, 22, 23}));
  // The small allowance lets rows touch: a bottom edge may equal the next row's top edge despite
  // rounding.
  EXPECT_GT(rows[0].y2, rows[1].y1 - 1e-6);
  EXPECT_GT(rows[1].y2, rows[2].y1 - 1e-6);

  // Not the first row: the battle of carol.
  ASSERT_TRUE(Centre("SelectBattleRow", 22, x, y));
  ASSERT_TRUE(player_->DoubleClick(x, y)) << player_->XdoLog();
  ASSERT_TRUE(server_.WaitForLineStartingWith("JOINBATTLE 22 ", 30s)) << testing::PrintToString(server_.Received());
  const std::regex join("JOINBATTLE 22 \\* [0-9a-f]{8}");
  // Checks every join line, so a join of another battle fails the test even though battle 22 was
  // joined as well.
  for (const std::string& line : server_.Received()) {
    if (line.rfind("JOINBATTLE", 0) == 0) {
      EXPECT_TRUE(std::regex_match(line, join)) << line;
    }
  }
  // The window shows the room it asked for.
  EXPECT_TRUE(test::WaitFor([&] { return Tab() == 4; }, 30s));
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output() << player_->XdoLog();
}
