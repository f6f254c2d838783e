// Floods of every command word the server sends, made from the catalogue's
// rows (never written per command): the same line again, a new name or
// number on every line, every field at its bound, and the player's own name,
// fed to the lobby window with its per-frame work and the page models drawn
// from it. No line writes a file (but for a setting saved once at the first), none keeps more than its fields and their
// records, and ten times the lines cost about ten times as much (counted in this thread's CPU time, the least of two
// runs).

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/lobby_view/battle_list_order.h"
#include "app/lobby_view/chat_lists.h"
#include "app/lobby_window/palvestrine_window.h"
#include "lobby/client/server_commands.h"
#include "tests/support/cost_growth.h"
#include "tests/support/headless_core.h"
#include "tests/support/heap_in_use.h"
#include "tests/support/lobby_home.h"
#include "tests/support/server_command_flood.h"

namespace {

using palvestrine::ServerCommand;
using palvestrine::ServerCommands;
using test::FloodKind;

struct FloodCase {
  const ServerCommand* row;
  FloodKind kind;
};

std::vector<FloodCase> FloodCases() {
  std::vector<FloodCase> cases;
  for (const ServerCommand& row : ServerCommands())
    for (FloodKind kind : test::kFloodKinds) cases.push_back({&row, kind});
  return cases;
}

// The lines of a flood are this many times the small flood in the large one.
constexpr size_t kSmallFlood = 200;
// The heap a line may keep beside its fields: the records that hold them (a
// history's line, a user, a member; a battle, kept in the session's list and
// in the window's list model with their indexes, about 2 KiB).
constexpr long long kRecordBytes = 4096;
// A frame's work (the window's tick, the page models) after this many lines.
constexpr size_t kLinesPerFrame = 64;

// The rows whose floods still miss, with the fault: skipped, and said so,
// until the fault is mended.
struct KnownMiss {
  const char* word;
  const char* fault;
};
// None miss now; a row that does is named here with its fault.
constexpr std::array<KnownMiss, 0> kKnownMisses{};

const KnownMiss* FindKnownMiss(const ServerCommand& row) {
  for (const KnownMiss& miss : kKnownMisses)
    if (std::string_view(miss.word) == row.word) return &miss;
  return nullptr;
}

class ServerCommandFlood : public ::testing::TestWithParam<FloodCase> {
 protected:
  ServerCommandFlood() : core(home.dir.path() / "framework") {
    window = std::make_unique<PalvestrineWindow>(1);
    window->SetClock([] { return 1000.0; });
    window->client.settings.username = "bob";
    window->client.lobbyState.connected = true;
    for (const std::string& line : test::FloodScene()) Feed(line);
    Frame();
  }
  void Feed(const std::string& line) {
    window->Run([&] { return window->client.HandleServerLine(line); });
  }
  // What a frame does with what the lines changed, drawing aside.
  void Frame() {
    window->Tick();
    const auto& order = battleOrder.Of(window->client.battleList, false, false, 0);
    const auto lists = palvestrine::LayoutChatTargetLists(window->client.lobbyState, 0.0, -100.0, 1.0, 0.5);
    shownRows += order.size() + lists.lines.size();
  }
  // `count` more lines of the case's flood.
  std::function<void()> Flood(size_t count) {
    return [this, count] {
      for (size_t i = 0; i < count; ++i) {
        const std::string line = test::FloodLine(*GetParam().row, GetParam().kind, serial++);
        received += line.size();
        Feed(line);
        if (serial % kLinesPerFrame == 0) Frame();
      }
    };
  }

  test::LobbyHome home;
  test::HeadlessCore core;
  std::unique_ptr<PalvestrineWindow> window;
  palvestrine::BattleListOrder battleOrder;
  size_t serial = 0;
  size_t received = 0;
  size_t shownRows = 0;
};

TEST_P(ServerCommandFlood, WritesNoFileKeepsItsRecordsAtMostAndCostsTheSamePerLine) {
  if (const KnownMiss* miss = FindKnownMiss(*GetParam().row)) GTEST_SKIP() << "known to miss: " << miss->fault;
  // The tables' first growth, and a setting a line stores saved once (a
  // login under a new name stores it); no line after saves again.
  Flood(kSmallFlood)();
  const auto files = test::FilesUnder(home.dir.path());
  const long long heapBefore = test::HeapInUse();
  const size_t receivedBefore = received;
  const size_t linesBefore = serial;
  const double ratio = test::CostRatio(Flood(kSmallFlood), Flood(kSmallFlood * 10), 2);
  const long long grown = test::HeapInUse() - heapBefore;
  const size_t bytes = received - receivedBefore;
  const size_t lines = serial - linesBefore;
  EXPECT_EQ(test::FilesUnder(home.dir.path()), files) << "a line past the first wrote a file";
  // What a line keeps stays within its tables' records: its fields kept
  // in a history and the chat list at most, and a record's worth beside them
  // (the bench measures the bounds themselves, at 100 MB a row).
  const long long allowed =
      2 * static_cast<long long>(bytes) + static_cast<long long>(lines) * kRecordBytes + (1LL << 20);
  EXPECT_LT(grown, allowed) << grown << " bytes of heap kept after " << lines << " lines of " << bytes << " bytes";
  if (test::kCostRatiosHold) {
    EXPECT_LT(ratio, test::kLinearGrowthLimit) << "ten times the lines cost " << ratio << " times as much";
  }
}

std::string CaseName(const ::testing::TestParamInfo<FloodCase>& info) {
  std::string kind = test::FloodKindName(info.param.kind);
  for (char& c : kind)
    if (c == '-') c = '_';
  return std::string(info.param.row->word) + "_" + kind;
}

INSTANTIATE_TEST_SUITE_P(EveryRow, ServerCommandFlood, ::testing::ValuesIn(FloodCases()), CaseName);

}  // namespace
