// The whole program at the window sizes a player uses, against the scripted
// lobby server: every page filled (a crowd in #main, a room of eight, a long
// battle list, a download, wrapped chat with a link) and visited, and the
// view's layout dump read for what a player would see as broken: texts drawn
// over one another, texts running out of their part of the frame or the
// window, captions cut to a stub of "...", a caption of the program's own
// cut at all, and a toast over the tabs, the Battles toolbar or a popup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/lobby_window/focus_field.h"
#include "framework/core/environment.h"
#include "lobby/client/account/announcements.h"
#include "lobby/session/settings.h"
#include "lobby/session/status_words.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_dump.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct WindowSize {
  int width;
  int height;
};

// Texts may touch by a pixel (rounding of the boxes); more is an overlap.
constexpr double kTouchPx = 1.0;
// A caption cut with "..." keeps at least this many characters.
constexpr size_t kFewestKept = 3;
// Runs of one line are drawn end to start; half a character cell of the
// monospaced font, as a share of the text's height, parts two texts.
constexpr double kRunGapPx = 0.25;
constexpr double kHalfCellOfHeight = 0.3;
// A control grown to hold its caption keeps its edge and a gap to the next:
// a character cell of the caption's height.
constexpr double kCellOfHeight = 2 * kHalfCellOfHeight;
// A table row's region holds many cells: only a control about its
// caption's size is the caption's own control.
constexpr double kOwnControlWidths = 2.0;

struct PixelBox {
  double left, top, right, bottom;  // pixels, y down
};

PixelBox ToPixels(const test::DumpedBox& b, const WindowSize& size) {
  return {(b.x1 + 1.0) / 2.0 * size.width, (1.0 - b.y1) / 2.0 * size.height, (b.x2 + 1.0) / 2.0 * size.width,
          (1.0 - b.y2) / 2.0 * size.height};
}

bool Overlap(const PixelBox& a, const PixelBox& b) {
  const double w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > kTouchPx && h > kTouchPx;
}

bool Inside(const PixelBox& inner, const PixelBox& outer) {
  return inner.left >= outer.left - kTouchPx && inner.right <= outer.right + kTouchPx &&
         inner.top >= outer.top - kTouchPx && inner.bottom <= outer.bottom + kTouchPx;
}

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// What one dumped frame shows wrong, counted and described.
struct LayoutFaults {
  int overlaps = 0;
  int outside = 0;
  int cut = 0;
  int cramped = 0;  // drawn smaller or cut although its whole caption had room
  int touching = 0;
  int mixedRows = 0;
  int covered = 0;      // a tab or a toolbar control under a toast
  int overPopup = 0;    // a toast over the popup
  int captionsCut = 0;  // a caption of the program's own that does not show whole
  std::string details;
};

// The controls a toast must leave in sight: the tabs, and the Battles
// page's toolbar (its Join, Sync and Launch also stand in the side panel,
// which a toast may cover, as it may the Room page's).
bool KeptInSight(const test::DumpedRegion& r, const std::vector<test::DumpedBox>& areas, const std::string& page) {
  if (r.action == "SelectTab" || r.action == "ToggleSynced" || r.action == "ToggleJoinable" ||
      r.action == "CycleBattleSort")
    return true;
  if (page != "Battles") return false;
  if (r.action != "JoinBattle" && r.action != "SyncBattle" && r.action != "LaunchBattle") return false;
  for (const test::DumpedBox& area : areas)
    if (area.text == "lobby" && r.x1 >= area.x1 && r.x2 <= area.x2) return true;
  return false;
}

double PixelHeightOf(const PixelBox& b) { return b.bottom - b.top; }

bool Holds(const PixelBox& box, double x, double y) {
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

// What an open menu hides: a text under it and not in it.
bool UnderAMenu(const std::vector<PixelBox>& menus, const PixelBox& box) {
  for (const PixelBox& menu : menus)
    if (Overlap(box, menu) && !Inside(box, menu)) return true;
  return false;
}

LayoutFaults CheckFrame(const fs::path& dump, const WindowSize& size, const std::string& page) {
  LayoutFaults faults;
  const test::DumpedFrame frame = test::ReadDumpedFrame(dump);
  const std::vector<test::DumpedBox>& texts = frame.texts;
  const std::vector<test::DumpedBox>& areas = frame.areas;
  const PixelBox window{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
  std::vector<PixelBox> boxes;
  for (const test::DumpedBox& t : texts) boxes.push_back(ToPixels(t, size));
  // An open menu covers what lies under it, and a popup, drawn last, all
  // that was drawn before its own texts; those are hidden, not overlapped.
  std::vector<PixelBox> menus, popups;
  for (const test::DumpedBox& area : areas) {
    if (area.text == "menu") menus.push_back(ToPixels(area, size));
    if (area.text == "popup") popups.push_back(ToPixels(area, size));
  }
  std::vector<bool> hidden(texts.size(), false);
  for (size_t i = 0; i < texts.size(); ++i) hidden[i] = UnderAMenu(menus, boxes[i]);
  if (!popups.empty()) {
    size_t own = texts.size();
    while (own > 0 && Inside(boxes[own - 1], popups.back())) --own;
    for (size_t i = 0; i < own; ++i) hidden[i] = true;
  }
  auto describe = [&](size_t i) {
    char line[160];
    std::snprintf(line, sizeof line, "\"%s\" [%.0f,%.0f..%.0f,%.0f]", texts[i].text.c_str(), boxes[i].left,
                  boxes[i].top, boxes[i].right, boxes[i].bottom);
    return std::string(line);
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    if (hidden[i] || Blank(texts[i].text)) continue;
    for (size_t j = i + 1; j < texts.size(); ++j) {
      if (hidden[j] || Blank(texts[j].text) || !Overlap(boxes[i], boxes[j])) continue;
      ++faults.overlaps;
      faults.details += page + " overlap: " + describe(i) + " / " + describe(j) + "\n";
    }
    // Its part of the frame: the smallest named part that holds its start.
    const double startX = boxes[i].left + 0.5;
    const double startY = (boxes[i].top + boxes[i].bottom) / 2;
    const test::DumpedBox* home = nullptr;
    PixelBox homeBox = window;
    for (const test::DumpedBox& area : areas) {
      const PixelBox a = ToPixels(area, size);
      if (startX < a.left || startX > a.right || startY < a.top || startY > a.bottom) continue;
      if (home &&
          (a.right - a.left) * (a.bottom - a.top) >= (homeBox.right - homeBox.left) * (homeBox.bottom - homeBox.top))
        continue;
      home = &area;
      homeBox = a;
    }
    if (!Inside(boxes[i], window) || !Inside(boxes[i], homeBox)) {
      ++faults.outside;
      faults.details += page + " outside " + (home ? home->text : std::string("window")) + ": " + describe(i) + "\n";
    }
    const std::string& text = texts[i].text;
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0 && text.size() - 3 < kFewestKept) {
      ++faults.cut;
      faults.details += page + " cut: " + describe(i) + "\n";
    }
    // Two texts on one line closer than half a character read as one word;
    // the runs of one line (a link in a message) follow each other exactly.
    for (size_t j = 0; j < texts.size(); ++j) {
      if (j == i || hidden[j] || Blank(texts[j].text)) continue;
      const PixelBox& a = boxes[i];
      const PixelBox& b = boxes[j];
      const double height = PixelHeightOf(a);
      if (std::abs(PixelHeightOf(b) - height) > kTouchPx || std::abs(a.top - b.top) > kTouchPx) continue;
      const double gap = b.left - a.right;
      if (gap <= kRunGapPx || gap >= kHalfCellOfHeight * height) continue;
      ++faults.touching;
      faults.details += page + " touching: " + describe(i) + " / " + describe(j) + "\n";
    }
  }
  const std::vector<test::DumpedRegion>& regions = frame.regions;
  // A caption drawn smaller or cut whose whole text had room where it
  // starts: no other text or control in the way, inside its part of the frame.
  for (const test::DumpedBox& fitted : frame.fitted) {
    PixelBox whole = ToPixels(fitted, size);
    const double wanted = whole.right - whole.left;
    whole.right += kCellOfHeight * (whole.bottom - whole.top);
    const double startX = whole.left + 0.5;
    const double startY = (whole.top + whole.bottom) / 2;
    double ownWidth = 0;
    for (const test::DumpedRegion& r : regions) {
      const PixelBox box = ToPixels({r.text, r.x1, r.y1, r.x2, r.y2}, size);
      if (Holds(box, startX, startY) && (ownWidth == 0 || box.right - box.left < ownWidth))
        ownWidth = box.right - box.left;
    }
    if (ownWidth > kOwnControlWidths * wanted) continue;
    bool room = Inside(whole, window);
    const test::DumpedBox* home = nullptr;
    PixelBox homeBox = window;
    for (const test::DumpedBox& area : areas) {
      const PixelBox a = ToPixels(area, size);
      if (!Holds(a, startX, startY)) continue;
      if (area.text == "menu" || !home ||
          (a.right - a.left) * (a.bottom - a.top) < (homeBox.right - homeBox.left) * (homeBox.bottom - homeBox.top)) {
        home = &area;
        homeBox = a;
      }
    }
    room = room && Inside(whole, homeBox);
    for (size_t i = 0; room && i < texts.size(); ++i) {
      if (hidden[i] || Blank(texts[i].text)) continue;
      const bool itself = std::abs(boxes[i].left - whole.left) <= kTouchPx && Holds(boxes[i], startX, startY);
      if (!itself && Overlap(boxes[i], whole)) room = false;
    }
    for (const test::DumpedRegion& r : regions) {
      const PixelBox box = ToPixels({r.text, r.x1, r.y1, r.x2, r.y2}, size);
      if (room && !Holds(box, startX, startY) && Overlap(box, whole)) room = false;
    }
    if (!room) continue;
    ++faults.cramped;
    char line[200];
    std::snprintf(line, sizeof line, "%s fitted with room: \"%s\" wants [%.0f,%.0f..%.0f,%.0f]\n", page.c_str(),
                  fitted.text.c_str(), whole.left, whole.top, whole.right, whole.bottom);
    faults.details += line;
  }
  // Controls side by side on one row draw their captions at one size.
  std::vector<bool> grouped(regions.size(), false);
  for (size_t i = 0; i < regions.size(); ++i) {
    if (grouped[i]) continue;
    std::vector<PixelBox> row;
    for (size_t j = i; j < regions.size(); ++j) {
      if (std::abs(regions[j].y1 - regions[i].y1) > 1e-6 || std::abs(regions[j].y2 - regions[i].y2) > 1e-6) continue;
      grouped[j] = true;
      row.push_back(ToPixels({regions[j].text, regions[j].x1, regions[j].y1, regions[j].x2, regions[j].y2}, size));
    }
    if (row.size() < 2) continue;
    double smallest = 1e9, largest = 0;
    std::string captions;
    for (size_t t = 0; t < texts.size(); ++t) {
      if (hidden[t] || Blank(texts[t].text)) continue;
      const double x = boxes[t].left + 0.5, y = (boxes[t].top + boxes[t].bottom) / 2;
      if (std::none_of(row.begin(), row.end(), [&](const PixelBox& b) { return Holds(b, x, y); })) continue;
      smallest = std::min(smallest, PixelHeightOf(boxes[t]));
      largest = std::max(largest, PixelHeightOf(boxes[t]));
      captions += " " + describe(t);
    }
    if (largest - smallest <= kTouchPx) continue;
    ++faults.mixedRows;
    faults.details += page + " row of two text sizes:" + captions + "\n";
  }
  for (const test::DumpedToast& toast : frame.toasts) {
    const PixelBox box = ToPixels(toast.box, size);
    for (const test::DumpedRegion& r : regions) {
      if (!KeptInSight(r, areas, page) || !Overlap(box, ToPixels({r.text, r.x1, r.y1, r.x2, r.y2}, size))) continue;
      ++faults.covered;
      faults.details += page + " toast \"" + toast.box.text + "\" covers " + r.action + "\n";
    }
    // The popup is what the player must read and answer.
    for (const PixelBox& popup : popups) {
      if (!Overlap(box, popup)) continue;
      ++faults.overPopup;
      faults.details += page + " toast \"" + toast.box.text + "\" covers the popup\n";
    }
  }
  // A caption of the program's own cut to fit, hidden under nothing.
  for (const test::DumpedCaption& caption : frame.captions) {
    if (caption.drawn == caption.whole.text || (caption.text < hidden.size() && hidden[caption.text])) continue;
    ++faults.captionsCut;
    faults.details += page + " caption cut: \"" + caption.drawn + "\" of \"" + caption.whole.text + "\"\n";
  }
  return faults;
}

const char* const kPageNames[8] = {"Login", "Log", "Chat", "Battles", "Room", "Sync", "Downloads", "Settings"};

// A server message longer than a toast's line, and an engine in a folder of
// a long name.
constexpr const char* kServerNotice =
    "The server restarts at midnight to upgrade its battle list: please save your replays, finish your games and "
    "upgrade your client to the newest version before then";
constexpr const char* kEngineFolder = "recoil_105.1.1-2511-g747f18b-linux-64-minimal-portable-with-a-long-build-name";
// The battle whose engine, map and game are all missing (the others lack
// their map and game only); its founder hosts no other, so it is listed.
constexpr int kAllMissing = 50;

// Texts joined by single blanks, whatever blanks they start or end with.
std::string SingleSpaced(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) {
    size_t start = 0;
    while (start < text.size()) {
      const size_t word = text.find_first_not_of(' ', start);
      if (word == std::string::npos) break;
      const size_t end = std::min(text.find(' ', word), text.size());
      joined += (joined.empty() ? "" : " ") + text.substr(word, end - word);
      start = end;
    }
  }
  return joined;
}

class PlayerLayout : public ::testing::TestWithParam<WindowSize> {
 protected:
  PlayerLayout() {
    std::vector<std::string> lines = {"TASSERVER 0.38 * 8201 0"};
    server_.SendLine(lines.front()).AwaitLine("LOGIN").SendLine("ACCEPTED bob");
    // A crowd: 40 users, eight of them (with the host) in battle 7.
    std::string clients = "CLIENTS main bob";
    for (int i = 0; i < 40; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Pilot_%02d_Veteran", i);
      server_.SendLine(std::string("ADDUSER ") + name + " DE 0 " + std::to_string(10 + i) + " Marvolund");
      clients += std::string(" ") + name;
    }
    server_.SendLine("ADDUSER AceHostOfEveningGames DE 0 2 SPADS").SendLine("ADDUSER bob DE 0 3 Marvolund");
    // A long battle list, battle 7 among them.
    for (int id = 1; id <= 60; ++id) {
      const std::string founder =
          id == 7 ? "AceHostOfEveningGames"
                  : "Pilot_" + std::string(id % 40 < 10 ? "0" : "") + std::to_string(id % 40) + "_Veteran";
      // That battle's engine is not here either: its room lacks all three.
      const std::string engine = id == kAllMissing ? "104.0.1-1822-g1a2b3c4" : "105.1.1-2511-g747f18b";
      server_.SendLine("BATTLEOPENED " + std::to_string(id) + " 0 0 " + founder + " 10.0.0.5 " +
                       std::to_string(8400 + id) + " 16 0 0 -1234 recoil\t" + engine + "\t" +
                       "Supreme Isthmus Redux v" + std::to_string(id) + "\tEvening teams, all welcome, no rush " +
                       std::to_string(id) + "\tVelmarch Commanders Test-" + std::to_string(1000 + id));
    }
    for (int i = 0; i < 7; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Pilot_%02d_Veteran", i);
      const palvestrine::BattleStatus status{i % 2 == 0, i % 4, i % 2, i != 6, 0, 1, i % 2};
      server_.SendLine(std::string("JOINEDBATTLE 7 ") + name)
          .SendLine(std::string("CLIENTBATTLESTATUS ") + name + " " + std::to_string(status.ToWord()) + " " +
                    std::to_string(0x3050f0 * (i + 1) & 0xffffff));
    }
    server_.SendLine("LOGININFOEND");
    const std::string link = "https://example.org/replays/evening-teams/a-rather-long-path/that-wraps-over-rows.html";
    server_.Reply("JOIN", {"JOIN main", clients,
                           "SAID main Pilot_01_Veteran hello everyone, the replays of last night are up at " + link +
                               " and worth a look before the next round",
                           "SAID main Pilot_02_Veteran thanks, watching now",
                           "SAIDPRIVATE Pilot_03_Veteran psst, want to join our team tonight?"});
    const std::vector<std::string> room7 = {"JOINBATTLE 7 hash", "JOINEDBATTLE 7 bob", "REQUESTBATTLESTATUS",
                                            "SAIDBATTLE AceHostOfEveningGames Welcome! Rules and the map pool are at " +
                                                link + " - please read them before we start",
                                            "SAIDBATTLE Pilot_00_Veteran ready when you are"};
    server_.Answer("JOINBATTLE", [room7](const std::vector<std::string>& sent) -> std::vector<std::string> {
      if (sent.back().rfind("JOINBATTLE " + std::to_string(kAllMissing) + " ", 0) != 0) return room7;
      const std::string id = std::to_string(kAllMissing);
      return {"JOINBATTLE " + id + " hash", "JOINEDBATTLE " + id + " bob", "REQUESTBATTLESTATUS"};
    });
    // A long mirror list for the Downloads page.
    std::string listing;
    for (int i = 0; i < 40; ++i) {
      const std::string name = "Mirror_Map_Number_" + std::to_string(100 + i) + "_Remastered.sd7";
      test::WriteFile(site_.path() / "maps" / name, test::ArchiveBytes(test::kSevenZipHead, 4000 + i));
      listing += "<a href=\"" + name + "\">" + name + "</a>\n";
    }
    test::WriteFile(site_.path() / "maps" / "index.html", "<html><body>\n" + listing + "</body></html>\n");
  }
  fs::path Dump() const { return dir_.path() / "view-regions.txt"; }
  int Tab() const {
    for (const std::string& line : test::ReadLines(Dump()))
      if (line.rfind("tab ", 0) == 0) return std::atoi(line.c_str() + 4);
    return -1;
  }
  bool Shows(const std::string& text) const { return test::DumpShowsText(Dump(), text); }
  bool ShowsStarting(const std::string& start) const {
    for (const std::string& text : test::ReadDumpedTexts(Dump()))
      if (text.rfind(start, 0) == 0) return true;
    return false;
  }
  bool ShowsContaining(const std::string& part) const {
    for (const std::string& text : test::ReadDumpedTexts(Dump()))
      if (text.find(part) != std::string::npos) return true;
    return false;
  }
  // Clicks the leftmost region of that action (and text, when given).
  bool Click(const std::string& action, int arg, const std::string& text = "") {
    long x = 0, y = 0;
    const bool found = test::WaitFor(
        [&] {
          const test::DumpedRegion* best = nullptr;
          const std::vector<test::DumpedRegion> regions = test::ReadDumpedRegions(Dump());
          for (const test::DumpedRegion& r : regions) {
            if (r.action != action || (arg >= 0 && r.arg != arg) || (!text.empty() && r.text != text)) continue;
            if (!best || r.x1 < best->x1) best = &r;
          }
          if (!best) return false;
          test::RegionCentrePixels(*best, GetParam().width, GetParam().height, x, y);
          return true;
        },
        60s);
    return found && player_->Click(x, y);
  }
  bool OpenPage(int tab) {
    return Click("SelectTab", tab) && test::WaitFor([&] { return Tab() == tab; }, 30s);
  }
  // Captions a window of 1600 pixels or wider has room to show whole, on
  // the page shown.
  void ExpectWholeCaptions() const {
    if (GetParam().width < 1600) return;
    const std::string preset =
        std::string(palvestrine::ServerPresetHost(0)) + ":" + std::to_string(palvestrine::kServerPresetPort);
    const struct {
      int tab;
      std::string caption;
    } whole[] = {{0, "(click to edit)"}, {0, "Connect (C)"},        {0, "Scan Local (S)"},    {0, preset},
                 {3, "Sync Missing"},    {3, "Joinable"},           {5, "Clean rapid cache"}, {6, "Refresh index"},
                 {6, "Missing"},         {7, "Unready on game end"}};
    const int tab = Tab();
    for (const auto& w : whole)
      if (w.tab == tab) {
        EXPECT_TRUE(Shows(w.caption)) << kPageNames[tab] << ": " << w.caption << " cut";
      }
  }
  // Checks the frame now dumped, once it held still for a few frames (the
  // rate overlay's figure aside), and adds its faults.
  void Check(const std::string& page) {
    std::string last;
    auto since = std::chrono::steady_clock::now();
    test::WaitFor(
        [&] {
          std::string now;
          for (const std::string& text : test::ReadDumpedTexts(Dump()))
            if (text.rfind("FPS ", 0) != 0) now += text + "\n";
          if (now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
          }
          return std::chrono::steady_clock::now() - since >= 300ms;
        },
        5s);
    ExpectWholeCaptions();
    const LayoutFaults f = CheckFrame(Dump(), GetParam(), page);
    faults_.overlaps += f.overlaps;
    faults_.outside += f.outside;
    faults_.cut += f.cut;
    faults_.cramped += f.cramped;
    faults_.touching += f.touching;
    faults_.mixedRows += f.mixedRows;
    faults_.covered += f.covered;
    faults_.overPopup += f.overPopup;
    faults_.captionsCut += f.captionsCut;
    faults_.details += f.details;
  }

  // The room of a battle whose engine, map and game are all missing,
  // checked: each missing item shows more than its kind.
  void CheckAllMissingRoom() {
    ASSERT_TRUE(OpenPage(3));
    ASSERT_TRUE(Click("SelectBattleRow", kAllMissing)) << test::ReadFile(Dump());
    ASSERT_TRUE(Click("JoinBattle", 0));
    ASSERT_TRUE(test::WaitFor([&] { return Tab() == 4 && ShowsStarting("engine:"); }, 60s))
        << test::JoinedDumpedTexts(Dump(), "\n");
    Check("Room, all missing");
    for (const std::string& text : test::ReadDumpedTexts(Dump())) {
      for (const char* kind : {"engine:", "map:", "game/mod:"})
        EXPECT_FALSE(text.rfind(kind, 0) == 0 && text.size() <= std::string(kind).size() + 4)
            << "Room, all missing: \"" << text << "\" shows no more than its kind";
    }
  }

  // A question in a popup, checked and answered No: the Sync page's
  // cleanup asks first.
  void CheckCleanupQuestion() {
    ASSERT_TRUE(OpenPage(5));
    ASSERT_TRUE(Click("RapidCleanup", 0));
    ASSERT_TRUE(test::WaitFor([&] { return Shows("This action modifies local Spring RTS data files."); }, 30s))
        << test::JoinedDumpedTexts(Dump(), "\n");
    Check("Sync, popup");
    ASSERT_TRUE(Click("ClosePopup", 0));
    ASSERT_TRUE(test::WaitFor([&] { return !Shows("This action modifies local Spring RTS data files."); }, 30s));
  }

  // The program at this window size, logged in, its first frame of that size dumped.
  void Start() {
    const WindowSize size = GetParam();
    test::WriteFile(dir_.path() / "config" / "Marvolund" / "marvolund.ini",
                    "[Marvolund]\nwindow_width=" + std::to_string(size.width) +
                        "\nwindow_height=" + std::to_string(size.height) + "\nrate=30\n");
    const fs::path engine = dir_.path() / "content" / "engine" / kEngineFolder / "spring";
    test::WriteFile(engine, "#!/bin/sh\n");
    fs::permissions(engine, fs::perms::owner_all);
    std::vector<std::string> env = test::ProgramEnvironment(dir_.path());
    env.insert(
        env.end(),
        {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(server_.port()), "PALVESTRINE_USER=bob",
         "PALVESTRINE_PASSWORD=hunter2", "SPRING_CONTENT_PATH=" + (dir_.path() / "content").string(),
         "SPRING_MAP_MIRROR_URL=" + mirror_.url() + "/maps/", "MARVOLUND_VIEW_REGIONS=" + Dump().string()});
    player_ = std::make_unique<test::DisplayPlayer>(EnvironmentValueOr("MARVOLUND_BIN", ""),
                                                    std::vector<std::string>{"marvolund"}, dir_.path(), env);
    ASSERT_TRUE(player_->WaitForWindow(120s)) << player_->Output();
    ASSERT_TRUE(server_.WaitForLineStartingWith("LOGIN bob ", 60s));
    ASSERT_TRUE(test::WaitFor(
        [&] {
          for (const std::string& line : test::ReadLines(Dump()))
            if (line == "screen " + std::to_string(size.width) + " " + std::to_string(size.height)) return true;
          return false;
        },
        60s))
        << test::ReadFile(Dump());
  }

  test::TempDir dir_;
  test::TempDir site_;
  test::LoopbackHttpServer mirror_{site_.path()};
  test::FakeLobbyServer server_;
  std::unique_ptr<test::DisplayPlayer> player_;
  LayoutFaults faults_;
};

}  // namespace

TEST_P(PlayerLayout, EveryPageLegibleAtThisWindowSize) {
  const WindowSize size = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());

  // Battles: pick battle 7 and join it; the Room page opens. A long server
  // message meanwhile: its toast holds it whole and leaves the tabs and the
  // toolbar in sight.
  ASSERT_TRUE(OpenPage(3));
  ASSERT_TRUE(Click("SelectBattleRow", 7)) << test::ReadFile(Dump());
  ASSERT_TRUE(test::WaitFor([&] { return ShowsStarting("Host:"); }, 30s)) << test::JoinedDumpedTexts(Dump(), "\n");
  server_.Push("SERVERMSG " + std::string(kServerNotice) + "\n");
  ASSERT_TRUE(test::WaitFor(
      [&] {
        for (const test::DumpedToast& toast : test::ReadDumpedToasts(Dump()))
          if (SingleSpaced(toast.lines) == kServerNotice) return true;
        return false;
      },
      30s))
      << test::ReadFile(Dump());
  Check("Battles");
  ASSERT_TRUE(Click("JoinBattle", 0));
  ASSERT_TRUE(test::WaitFor([&] { return Tab() == 4; }, 60s)) << player_->Output();
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Pilot_06_Veteran") && ShowsStarting("[") && Shows("bob"); }, 30s))
      << test::JoinedDumpedTexts(Dump(), "\n");
  Check("Room");
  // The Team menu open over the member table.
  ASSERT_TRUE(Click("TeamMenu", 0));
  ASSERT_TRUE(test::WaitFor([&] { return Shows("16"); }, 30s)) << test::JoinedDumpedTexts(Dump(), "\n");
  Check("Room, Team menu");
  ASSERT_TRUE(Click("ChooseTeam", 0));
  ASSERT_NO_FATAL_FAILURE(CheckAllMissingRoom());

  // Chat: the crowd, the private talk, the wrapped line with its link.
  ASSERT_TRUE(OpenPage(2));
  ASSERT_TRUE(test::WaitFor([&] { return ShowsStarting("Channel #main") && ShowsContaining("https://"); }, 30s))
      << test::JoinedDumpedTexts(Dump(), "\n");
  Check("Chat");

  // Downloads: the mirror's long list, one map fetched into the sync log.
  ASSERT_TRUE(OpenPage(6));
  // The first click may land before the list is laid out; a player clicks again.
  const std::string map = "Mirror_Map_Number_100_Remastered.sd7";
  ASSERT_TRUE(Click("SelectMirrorRow", -1, map));
  if (!test::WaitFor([&] { return Shows("1 selected"); }, 5s)) {
    ASSERT_TRUE(Click("SelectMirrorRow", -1, map));
  }
  ASSERT_TRUE(test::WaitFor([&] { return Shows("1 selected"); }, 30s)) << test::JoinedDumpedTexts(Dump(), "\n");
  ASSERT_TRUE(Click("DownloadSelected", 0));
  // Its job's number depends on whether the start-up index refresh is still listed.
  ASSERT_TRUE(test::WaitFor([&] { return ShowsContaining(" Map download: " + map); }, 60s))
      << test::JoinedDumpedTexts(Dump(), "\n");
  Check("Downloads");

  for (int tab : {0, 1, 5, 7}) {
    ASSERT_TRUE(OpenPage(tab)) << kPageNames[tab];
    Check(kPageNames[tab]);
    const std::vector<std::string> texts = test::ReadDumpedTexts(Dump());
    if (tab == 1) {
      std::vector<test::DumpedBox> pages;
      for (const test::DumpedBox& area : test::ReadDumpedAreas(Dump()))
        if (area.text == "page") pages.push_back(area);
      ASSERT_EQ(pages.size(), 1u) << test::ReadFile(Dump());
      // The Log page wraps a long entry: all of it shows, nothing is cut. How
      // many entries came after it depends on the machine's pace (and the
      // length of the paths logged), so the player scrolls back to it.
      const std::string entry = "server message: " + std::string(kServerNotice);
      const auto shown = [&] { return SingleSpaced(test::ReadDumpedTexts(Dump())).find(entry) != std::string::npos; };
      test::DumpedRegion page;
      page.x1 = pages[0].x1, page.y1 = pages[0].y1, page.x2 = pages[0].x2, page.y2 = pages[0].y2;
      long x = 0, y = 0;
      test::RegionCentrePixels(page, GetParam().width, GetParam().height, x, y);
      for (int notch = 0; notch < 60 && !test::WaitFor(shown, 2s); ++notch) ASSERT_TRUE(player_->Wheel(x, y, true));
      EXPECT_TRUE(shown()) << test::JoinedDumpedTexts(Dump(), "\n");
      for (const test::DumpedBox& text : test::ReadDumpedTextBoxes(Dump())) {
        if (text.x1 >= pages[0].x1 && text.x2 <= pages[0].x2) {
          EXPECT_FALSE(text.text.ends_with("...")) << "Log: " << text.text;
        }
      }
    }
    if (tab == 5) {
      // The engine's long path keeps its end: the end of its folder's name
      // and the executable.
      const std::string end = std::string(kEngineFolder).substr(std::string(kEngineFolder).size() - 30) + "/spring";
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&end](const std::string& t) { return t.ends_with(end); }))
          << test::JoinedDumpedTexts(Dump(), "\n");
    }
  }

  ASSERT_NO_FATAL_FAILURE(CheckCleanupQuestion());

  std::printf(
      "layout at %dx%d: %d overlaps, %d outside, %d cut, %d fitted with room, %d touching, %d mixed rows, %d under "
      "toasts, %d toasts over the popup, %d captions cut\n",
      size.width, size.height, faults_.overlaps, faults_.outside, faults_.cut, faults_.cramped, faults_.touching,
      faults_.mixedRows, faults_.covered, faults_.overPopup, faults_.captionsCut);
  EXPECT_EQ(faults_.overlaps, 0) << faults_.details;
  EXPECT_EQ(faults_.outside, 0) << faults_.details;
  EXPECT_EQ(faults_.cut, 0) << faults_.details;
  EXPECT_EQ(faults_.cramped, 0) << faults_.details;
  EXPECT_EQ(faults_.touching, 0) << faults_.details;
  EXPECT_EQ(faults_.mixedRows, 0) << faults_.details;
  EXPECT_EQ(faults_.covered, 0) << faults_.details;
  EXPECT_EQ(faults_.overPopup, 0) << faults_.details;
  EXPECT_EQ(faults_.captionsCut, 0) << faults_.details;
  // The room's message line has the keys; Escape leaves it, F10 quits.
  ASSERT_TRUE(player_->Key("Escape"));
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayerLayout,
                         ::testing::Values(WindowSize{1280, 720}, WindowSize{1280, 800}, WindowSize{1600, 900},
                                           WindowSize{1920, 1080}, WindowSize{2560, 1440}),
                         [](const ::testing::TestParamInfo<WindowSize>& param) {
                           return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

// A narrow window (1000 pixels, the side panel at its widest share, and 1100,
// where the Downloads page's search field no longer fits beside its
// buttons): every page keeps its tab, drawn and clickable, on the pages with
// the side panel and on the Room page with its right column; the Battles
// toolbar keeps its captions whole, and the page stays legible.
class PlayerNarrowLayout : public PlayerLayout {};

TEST_P(PlayerNarrowLayout, EveryTabAndTheBattlesToolbarShowWhole) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const WindowSize size = GetParam();
  // Every tab inside the lobby part of the frame, its caption whole.
  const auto expectEveryTab = [&](const std::string& page) {
    const test::DumpedFrame frame = test::ReadDumpedFrame(Dump());
    const test::DumpedBox* lobby = nullptr;
    for (const test::DumpedBox& area : frame.areas)
      if (area.text == "lobby") lobby = &area;
    ASSERT_NE(lobby, nullptr) << test::ReadFile(Dump());
    for (int tab = 0; tab < 8; ++tab) {
      const auto found = std::find_if(frame.regions.begin(), frame.regions.end(), [&](const test::DumpedRegion& r) {
        return r.action == "SelectTab" && r.arg == tab;
      });
      ASSERT_NE(found, frame.regions.end()) << page << ": no tab for " << kPageNames[tab];
      EXPECT_GE(found->x1, lobby->x1) << page << ": " << kPageNames[tab];
      EXPECT_LE(found->x2, lobby->x2) << page << ": " << kPageNames[tab];
      EXPECT_TRUE(Shows(kPageNames[tab])) << page << ": " << kPageNames[tab] << " cut";
    }
  };
  ASSERT_TRUE(OpenPage(3));
  ASSERT_TRUE(test::WaitFor([&] { return ShowsStarting("Open battles: "); }, 60s))
      << test::JoinedDumpedTexts(Dump(), "\n");
  Check("Battles");
  expectEveryTab("Battles");
  // No toolbar caption drawn smaller or cut.
  const test::DumpedFrame battles = test::ReadDumpedFrame(Dump());
  for (const test::DumpedBox& page : battles.areas) {
    if (page.text != "page") continue;
    for (const test::DumpedBox& fitted : battles.fitted)
      EXPECT_FALSE(fitted.x1 >= page.x1 && fitted.x1 <= page.x2 && fitted.y1 <= page.y1)
          << fitted.text << " drawn smaller or cut";
  }
  for (const std::string caption : {"Sync Missing", "Synced", "Joinable"})
    EXPECT_TRUE(Shows(caption)) << caption << ":\n" << test::JoinedDumpedTexts(Dump(), "\n");
  ASSERT_TRUE(Click("SelectBattleRow", 7)) << test::ReadFile(Dump());
  ASSERT_TRUE(Click("JoinBattle", 0));
  ASSERT_TRUE(test::WaitFor([&] { return Tab() == 4; }, 60s)) << player_->Output();
  // Names may end in "..." in the member table's narrow column.
  ASSERT_TRUE(test::WaitFor([&] { return ShowsStarting("Pilot_06") && Shows("bob"); }, 30s))
      << test::JoinedDumpedTexts(Dump(), "\n");
  Check("Room");
  expectEveryTab("Room");
  ASSERT_NO_FATAL_FAILURE(CheckAllMissingRoom());
  ASSERT_TRUE(OpenPage(2));
  ASSERT_TRUE(test::WaitFor([&] { return ShowsStarting("Channel #main"); }, 30s))
      << test::JoinedDumpedTexts(Dump(), "\n");
  Check("Chat");
  for (int tab : {0, 1, 5, 6}) {
    ASSERT_TRUE(OpenPage(tab)) << kPageNames[tab];
    Check(kPageNames[tab]);
  }
  // The Downloads page keeps its search field, on a row of its own.
  const std::vector<test::DumpedRegion> downloads = test::ReadDumpedRegions(Dump());
  EXPECT_TRUE(std::any_of(downloads.begin(), downloads.end(), [](const test::DumpedRegion& r) {
    return r.action == "FocusField" && r.arg == static_cast<int>(palvestrine::FocusField::MapSearch);
  })) << test::ReadFile(Dump());
  ASSERT_NO_FATAL_FAILURE(CheckCleanupQuestion());
  // The last tab takes the player to its page.
  ASSERT_TRUE(OpenPage(7)) << test::ReadFile(Dump());
  Check("Settings");
  expectEveryTab("Settings");
  // Table cells may end in "..." here: the columns share less room.
  std::printf(
      "narrow layout at %dx%d: %d overlaps, %d outside, %d fitted with room, %d touching, %d toasts over the popup, "
      "%d captions cut\n",
      size.width, size.height, faults_.overlaps, faults_.outside, faults_.cramped, faults_.touching, faults_.overPopup,
      faults_.captionsCut);
  EXPECT_EQ(faults_.overlaps, 0) << faults_.details;
  EXPECT_EQ(faults_.outside, 0) << faults_.details;
  EXPECT_EQ(faults_.cramped, 0) << faults_.details;
  EXPECT_EQ(faults_.touching, 0) << faults_.details;
  EXPECT_EQ(faults_.overPopup, 0) << faults_.details;
  EXPECT_EQ(faults_.captionsCut, 0) << faults_.details;
  ASSERT_TRUE(player_->Key("Escape"));
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
}

INSTANTIATE_TEST_SUITE_P(Narrow, PlayerNarrowLayout, ::testing::Values(WindowSize{1000, 720}, WindowSize{1100, 760}),
                         [](const ::testing::TestParamInfo<WindowSize>& param) {
                           return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

// Toasts that arrive while a popup is open: none lies over the popup, and
// each is shown, beside it or once it has closed, however long the popup
// stays open.
class PlayerPopupToasts : public PlayerLayout {
 protected:
  // Polls the frames until `done` or the time is up: adds the notices shown
  // to `seen` and counts the frames with a toast over the popup.
  void Watch(std::vector<bool>& seen, int& overPopup, const std::function<bool()>& done,
             std::chrono::milliseconds most) {
    test::WaitFor(
        [&] {
          for (const test::DumpedToast& toast : test::ReadDumpedToasts(Dump()))
            for (size_t i = 0; i < seen.size(); ++i)
              if (!toast.lines.empty() && toast.lines.front().rfind(NoticeStart(i), 0) == 0) seen[i] = true;
          overPopup += CheckFrame(Dump(), GetParam(), "popup").overPopup;
          return done();
        },
        most);
  }
  // As many as come up together: the rest would wait for the Log page.
  static constexpr size_t kNotices = palvestrine::Announcements::kShown;
  static std::string NoticeStart(size_t i) {
    return "Notice " + std::to_string(i + 1) + " of " + std::to_string(kNotices) + ":";
  }
  // Long server messages, each longer than a toast's line.
  void PushNotices() {
    for (size_t i = 0; i < kNotices; ++i) {
      std::string text = NoticeStart(i);
      for (int repeat = 0; repeat < 6; ++repeat) text += " the server restarts at noon to upgrade its battle list";
      server_.Push("SERVERMSG " + text + "\n");
    }
  }
  // With the popup open, the notices pushed, the popup held open longer
  // than a toast lasts and then closed: every notice shows, none over it.
  void ExpectNoticesAround(const std::string& popup) {
    std::vector<bool> seen(kNotices, false);
    int overPopup = 0;
    PushNotices();
    // A toast lasts 12 seconds.
    Watch(
        seen, overPopup, [] { return false; }, 14s);
    ASSERT_TRUE(Click("ClosePopup", 0));
    Watch(
        seen, overPopup, [&] { return std::count(seen.begin(), seen.end(), true) == static_cast<long>(kNotices); },
        60s);
    EXPECT_EQ(seen, std::vector<bool>(kNotices, true)) << popup << "\n" << test::ReadFile(Dump());
    EXPECT_EQ(overPopup, 0) << popup;
  }
};

TEST_P(PlayerPopupToasts, NoticesGoAroundThePopupAndShowAfterIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The Sync page's clean-up question.
  ASSERT_TRUE(OpenPage(5));
  ASSERT_TRUE(Click("RapidCleanup", 0));
  ASSERT_TRUE(test::WaitFor([&] { return Shows("This action modifies local Spring RTS data files."); }, 30s))
      << test::JoinedDumpedTexts(Dump(), "\n");
  ASSERT_NO_FATAL_FAILURE(ExpectNoticesAround("clean-up question"));
  // A link clicked in the chat, once the toasts, which may lie over it, went.
  ASSERT_TRUE(test::WaitFor([&] { return test::ReadDumpedToasts(Dump()).empty(); }, 60s));
  ASSERT_TRUE(OpenPage(2));
  ASSERT_TRUE(Click("OpenUrl", -1));
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Open link?"); }, 30s)) << test::JoinedDumpedTexts(Dump(), "\n");
  ASSERT_NO_FATAL_FAILURE(ExpectNoticesAround("link question"));
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
}

// A large window the test display's screen holds whole with its frame: the
// popup's buttons lie where a larger one would reach past the screen.
INSTANTIATE_TEST_SUITE_P(Sizes, PlayerPopupToasts, ::testing::Values(WindowSize{1000, 720}, WindowSize{1600, 900}),
                         [](const ::testing::TestParamInfo<WindowSize>& param) {
                           return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });
