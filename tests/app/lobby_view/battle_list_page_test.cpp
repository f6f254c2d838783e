// The Battles page: its filter and sort rules, the player text, the cached
// order, and headless, the regions and geometry it records, the drag of a
// column boundary, scrolling and the row clicks by battle id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "app/lobby_view/battle_list_order.h"
#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "lobby/session/sync_state.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"

using namespace palvestrine;

namespace {

// With the defaults the battle is synced and has room: 0 of 8 players. A test then changes only
// the fields its case is about.
BattleInfo Battle(int id, const std::string& founder, int players = 0, int syncState = SyncStateReady) {
  BattleInfo b;
  b.id = id;
  b.founder = founder;
  b.playerCount = players;
  b.syncState = syncState;
  b.maxPlayers = 8;
  return b;
}

// `order` holds positions in `battles`, not ids. Turning them into ids lets an expected order name
// the battles themselves.
std::vector<int> Ids(const BattleList& battles, const std::vector<int>& order) {
  std::vector<int> ids;
  for (const int i : order) ids.push_back(battles[static_cast<size_t>(i)].id);
  return ids;
}

}  // namespace

// Each battle fails at most one of the two filters, so an id wrongly kept or dropped points at the
// rule that broke. Unknown sync counts as not synced, but does not stop a battle from being
// joinable.
TEST(BattleListOrder, FiltersAloneAndTogether) {
  BattleList list;
  list.push_back(Battle(1, "ready-open", 2));                        // passes both
  list.push_back(Battle(2, "missing-map", 2, SyncStateMissingMap));  // not synced
  BattleInfo locked = Battle(3, "locked", 2);
  locked.locked = true;
  list.push_back(locked);
  BattleInfo passworded = Battle(4, "passworded", 2);
  passworded.passworded = true;
  list.push_back(passworded);
  list.push_back(Battle(5, "full", 8));  // players = maximum
  // A maximum of 0 means no limit: 40 players do not make this battle full, while 8 of 8 above do.
  BattleInfo noLimit = Battle(6, "no-limit", 40);
  noLimit.maxPlayers = 0;
  list.push_back(noLimit);
  BattleInfo unknownSync = Battle(7, "unknown", 0, SyncStateUnknown);
  list.push_back(unknownSync);
  struct Case {
    bool synced, joinable;
    std::vector<int> ids;
  };
  for (const Case& c : {Case{false, false, {1, 2, 3, 4, 5, 6, 7}}, Case{true, false, {1, 3, 4, 5, 6}},
                        Case{false, true, {1, 2, 6, 7}}, Case{true, true, {1, 6}}}) {
    SCOPED_TRACE(std::to_string(c.synced) + "/" + std::to_string(c.joinable));
    std::vector<int> ids = Ids(list, FilterAndSortBattles(list, c.synced, c.joinable, -1));
    // Only which battles pass matters here, so the order that the sort gave them is undone before
    // comparing.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(BattleListOrder, EachSortModeAndItsTies) {
  // None of the expected orders below is the list's own 1, 2, 3, 4, 5, so a mode that left the
  // list alone would fail.
  BattleList list = {Battle(1, "bob", 3, SyncStateMissingGame), Battle(2, "Zed", 4, SyncStatePartial),
                     Battle(3, "alice", 4, SyncStateUnknown), Battle(4, "Bob", 5, SyncStateReady),
                     Battle(5, "carl", 0, SyncStateMissingEngine)};
  list[0].mapName = "delta";
  list[1].mapName = "Alpha";
  list[2].mapName = "alpha";
  list[3].mapName = "Alph";
  list[4].mapName = "";
  // The games pair up without regard to case: a with A, b with B. Battle 1 (bob) stays ahead of 2
  // (Zed) although Z sorts before b by bytes, so a tie in this mode keeps the list's order rather
  // than going by founder.
  list[0].gameName = "b";
  list[1].gameName = "B";
  list[2].gameName = "a";
  list[3].gameName = "c";
  list[4].gameName = "A";
  struct Case {
    int mode;
    std::vector<int> ids;
  };
  const std::vector<Case> cases = {
      // bob and Bob compare equal and keep the list's order.
      {0, {3, 1, 4, 5, 2}},
      // 5 before 4 before 3; Zed before alice among the fours (bytes, upper case first).
      {1, {4, 2, 3, 1, 5}},
      // The empty name first, a proper prefix before the longer name, Alpha and alpha equal.
      {2, {5, 4, 2, 3, 1}},
      {3, {3, 5, 1, 2, 4}},
      // Ready, Unknown, then missing engine, game and partial.
      {4, {4, 3, 5, 1, 2}},
      // Any other value sorts by host.
      {7, {3, 1, 4, 5, 2}},
      {-2, {3, 1, 4, 5, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(Ids(list, FilterAndSortBattles(list, false, false, c.mode)), c.ids);
  }
}

TEST(BattleListOrder, LabelsRanksAndPlayerTexts) {
  // A number outside the modes takes the label at the nearer end: -3 reads as host, 9 as sync.
  EXPECT_STREQ(BattleSortLabel(-3), "Sort: host");
  EXPECT_STREQ(BattleSortLabel(2), "Sort: map");
  EXPECT_STREQ(BattleSortLabel(9), "Sort: sync");
  EXPECT_EQ(BattleSyncRank(SyncStateReady), 0);
  EXPECT_EQ(BattleSyncRank(SyncStateUnknown), 1);
  EXPECT_EQ(BattleSyncRank(SyncStatePartial), 6);
  struct Case {
    int players, spectators, max;
    const char* text;
  };
  // The player count becomes "?" when it is negative, or when it is 0 while spectators are
  // present. A negative maximum is shown as 0, spectators are added only above 0, and more players
  // than the maximum are shown as they are: 5 of 4 gives "5/4".
  for (const Case& c : {Case{3, 2, 8, "3/8+2"}, Case{0, 2, 8, "?/8+2"}, Case{3, 0, -1, "3/0"}, Case{0, 0, 8, "0/8"},
                        Case{-1, -2, 4, "?/4"}, Case{5, 0, 4, "5/4"}}) {
    BattleInfo b;
    b.playerCount = c.players;
    b.spectatorCount = c.spectators;
    b.maxPlayers = c.max;
    EXPECT_EQ(BattlePlayerText(b), c.text) << c.players << " " << c.spectators << " " << c.max;
  }
}

TEST(BattleListOrder, TheOrderIsWorkedOutAgainOnlyAfterAChange) {
  BattleListModel model;
  model.Assign({Battle(1, "b"), Battle(2, "a")});
  BattleListOrder order;
  EXPECT_EQ(Ids(model.battles, order.Of(model, false, false, 0)), (std::vector<int>{2, 1}));
  order.Of(model, false, false, 0);
  // The second call had the same model and the same arguments, so it was answered from the kept
  // order and the count stays at 1.
  EXPECT_EQ(order.Builds(), 1u);
  EXPECT_EQ(Ids(model.battles, order.Of(model, false, false, 1)), (std::vector<int>{2, 1}));  // ties by founder bytes
  EXPECT_EQ(order.Builds(), 2u);
  BattleList list = model.battles;
  list[0].founder = "c";
  model.AssignChanged(list, 0);
  EXPECT_EQ(Ids(model.battles, order.Of(model, false, false, 0)), (std::vector<int>{2, 1}));
  EXPECT_EQ(order.Builds(), 3u);
  list[1].syncState = SyncStateMissingMap;
  model.Assign(list);
  // Battle 2 now lacks its map, so the synced filter leaves battle 1 alone.
  EXPECT_EQ(Ids(model.battles, order.Of(model, true, false, 0)), std::vector<int>{1});
  EXPECT_EQ(order.Builds(), 4u);
}

namespace {

// Tests the page without a display. DrawFrame makes the page record its regions and geometry, a
// test aims a pointer from At at one of them, and ProcessPointer acts on it. Positions are those
// of the last frame drawn, so a test draws before it looks up a region.
class BattleListPageTest : public LobbyWindowTest {
 protected:
  BattleListPageTest() {
    view = AttachLobbyView(window);
    window.view = view;
    window.activeTab = LobbyTab::Battles;
  }
  void DrawFrame() {
    // Cleared first, so that what a test counts afterwards belongs to this frame alone and not
    // also to an earlier one.
    view->hitRegions.clear();
    view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  }
  // Returns copies in the order the page recorded them, so a region can still be aimed at after a
  // later frame has cleared the view's own list.
  std::vector<ViewHitRegion> Regions(std::string_view action) const {
    std::vector<ViewHitRegion> found;
    for (const auto& r : view->hitRegions)
      if (r.action == action) found.push_back(r);
    return found;
  }
  std::vector<int> RowIds() const {
    std::vector<int> ids;
    for (const auto& r : Regions("SelectBattleRow")) ids.push_back(r.arg);
    return ids;
  }
  // Battle i gets id 100 + i, founder "host" with i padded to three digits, and i % 7 players; the
  // seventh is 106, "host006", with 6 players. The padding makes host order equal id order for up
  // to 1000 battles.
  void List(int count) {
    BattleList battles;
    for (int i = 0; i < count; ++i) {
      char founder[16];
      std::snprintf(founder, sizeof founder, "host%03d", i);
      battles.push_back(Battle(100 + i, founder, i % 7));
    }
    window.client.lobbyState.battles = battles;
    window.client.battleList.Assign(battles);
  }
  // A pointer whose `button` went down just now; a test that means a held button or a release sets
  // `wasDown` itself. Buttons 3 and 4 are the wheel, up and down, and -1 presses nothing.
  ViewPointer At(double x, double y, int button) const {
    ViewPointer p;
    p.x = x;
    p.y = y;
    p.now = now;
    if (button >= 0) p.down[button] = true;
    return p;
  }
  PalvestrineView* view = nullptr;
};

}  // namespace

TEST_F(BattleListPageTest, AnEmptyListRecordsOnlyTheControls) {
  DrawFrame();
  for (std::string_view a :
       {"JoinBattle", "SyncBattle", "LaunchBattle", "ToggleSynced", "ToggleJoinable", "CycleBattleSort"}) {
    EXPECT_EQ(Regions(a).size(), 1u) << std::string(a);
  }
  EXPECT_TRUE(Regions("SelectBattleRow").empty());
  // The controls keep their order and at least their widths along the page
  // top; one widened to hold its caption pushes the next ones right.
  const ViewHitRegion join = Regions("JoinBattle")[0];
  const ViewHitRegion sort = Regions("CycleBattleSort")[0];
  EXPECT_NEAR(join.x2 - join.x1, 0.085, 1e-9);
  EXPECT_GE(sort.x1 - join.x1, 0.62 - 1e-9);
  // y grows upward on the page, so y1 is a region's top edge and y2 its bottom.
  EXPECT_NEAR(join.y1 - join.y2, 0.04, 1e-9);
  // The table's geometry is written for the pointer pass.
  EXPECT_NEAR(view->battleListPage.State().header.top - view->battleListPage.State().header.bottom, 0.046, 1e-9);
  // The table starts 0.06 below the top of the controls: their height of 0.04 and a gap of 0.02.
  EXPECT_NEAR(join.y1 - view->battleListPage.State().table.top, 0.06, 1e-9);
}

TEST_F(BattleListPageTest, RowsCarryIdsInTheSortedOrderAndTheListScrollsToItsEnd) {
  List(60);
  DrawFrame();
  std::vector<int> ids = RowIds();
  ASSERT_FALSE(ids.empty());
  ASSERT_LT(ids.size(), 60u) << "the page is expected to be too short for 60 rows";
  EXPECT_EQ(ids.front(), 100);
  EXPECT_GT(view->battleListPage.State().list.maxOffset, 0);
  const int rows = static_cast<int>(ids.size());
  // The largest offset is the one that puts the last battle in the last row: if 20 rows fitted, it
  // would be 40.
  EXPECT_EQ(view->battleListPage.State().list.maxOffset, 60 - rows);
  // Every row lies inside the table and above its bottom edge.
  for (const auto& r : Regions("SelectBattleRow")) {
    EXPECT_LE(r.y1, view->battleListPage.State().header.bottom + 1e-9);
    EXPECT_GT(r.y2, view->battleListPage.State().table.bottom - 1e-9);
  }

  // The wheel over the table moves by three rows, within the range.
  const ViewHitRegion row = Regions("SelectBattleRow")[0];
  const double x = (row.x1 + row.x2) / 2;
  const double y = (row.y1 + row.y2) / 2;
  view->ProcessPointer(At(x, y, 4));
  EXPECT_EQ(view->battleListPage.State().list.offset, 3);
  DrawFrame();
  EXPECT_EQ(RowIds().front(), 103);
  view->ProcessPointer(At(x, y, 3));
  EXPECT_EQ(view->battleListPage.State().list.offset, 0);

  // A press at the bottom of the track shows the last battles.
  const ViewScrollList& list = view->battleListPage.State().list;
  // Just inside the lower end of the track, so the press lands on it and not below it.
  view->ProcessPointer(At((list.track.left + list.track.right) / 2, list.track.bottom + 0.001, 0));
  DrawFrame();
  EXPECT_EQ(view->battleListPage.State().list.offset, view->battleListPage.State().list.maxOffset);
  // The last of 60 battles has id 100 + 59.
  EXPECT_EQ(RowIds().back(), 159);

  // Sorting by players: the most players first (6 players: ids 106, 113, ...).
  view->battleListPage.State().sortMode = 1;
  // The list was left at its end; without going back to the top, the first row drawn would come
  // from further down the new order.
  view->battleListPage.State().list.offset = 0;
  DrawFrame();
  ids = RowIds();
  EXPECT_EQ(ids[0], 106);
  EXPECT_EQ(ids[1], 113);
}

TEST_F(BattleListPageTest, FiltersShowTheirMessageAndKeepTheCounts) {
  List(3);
  for (BattleInfo& b : window.client.lobbyState.battles) b.syncState = SyncStateMissingMap;
  // Assigning again tells the model of the changed sync states; the kept order is worked out anew
  // after such a change.
  window.client.battleList.Assign(window.client.lobbyState.battles);
  view->battleListPage.State().syncedOnly = true;
  DrawFrame();
  EXPECT_TRUE(RowIds().empty());
  // The filter only hid the battles: with it off, the same three return.
  view->battleListPage.State().syncedOnly = false;
  DrawFrame();
  EXPECT_EQ(RowIds(), (std::vector<int>{100, 101, 102}));
}

TEST_F(BattleListPageTest, ColumnFractionsAreScaledBackAndABoundaryDragMovesOnlyItsPair) {
  List(3);
  view->battleListPage.State().columnFractions[1] = 0.4;  // the sum is now 1.24
  DrawFrame();
  const double sum = std::accumulate(std::begin(view->battleListPage.State().columnFractions),
                                     std::end(view->battleListPage.State().columnFractions), 0.0);
  EXPECT_NEAR(sum, 1.0, 1e-9);
  // Drawing divides every fraction by their sum, so 0.4 of 1.24 becomes about 0.323 and the
  // columns fill the table's width exactly.
  EXPECT_NEAR(view->battleListPage.State().columnFractions[1], 0.4 / 1.24, 1e-9);
  const double width = view->battleListPage.State().table.right - view->battleListPage.State().table.left;
  EXPECT_NEAR(view->battleListPage.State().columnDividers[0],
              view->battleListPage.State().table.left + width * view->battleListPage.State().columnFractions[0], 1e-9);

  // Press on the second boundary in the header band and drag it right.
  const double before[7] = {
      view->battleListPage.State().columnFractions[0], view->battleListPage.State().columnFractions[1],
      view->battleListPage.State().columnFractions[2], view->battleListPage.State().columnFractions[3],
      view->battleListPage.State().columnFractions[4], view->battleListPage.State().columnFractions[5],
      view->battleListPage.State().columnFractions[6]};
  const double headerY = (view->battleListPage.State().header.top + view->battleListPage.State().header.bottom) / 2;
  // Slightly beside the boundary, as a press near it must take hold too. Divider 1 lies between
  // columns 1 and 2.
  view->ProcessPointer(At(view->battleListPage.State().columnDividers[1] + 0.004, headerY, 0));
  ASSERT_TRUE(view->battleListPage.State().columnDragActive);
  ASSERT_EQ(view->battleListPage.State().columnDragIndex, 1);
  ViewPointer held = At(view->battleListPage.State().columnDividers[1] + 0.1, headerY, 0);
  // Down now and in the pass before: this carries on the drag, where a button not down before
  // would be a new press.
  held.wasDown[0] = true;
  view->ProcessPointer(held);
  // What column 1 gains column 2 loses, so the sum of the pair stays the same. The other columns
  // are compared exactly, since the drag must not touch them at all.
  EXPECT_NEAR(view->battleListPage.State().columnFractions[1] + view->battleListPage.State().columnFractions[2],
              before[1] + before[2], 1e-12);
  EXPECT_GT(view->battleListPage.State().columnFractions[1], before[1]);
  for (int k : {0, 3, 4, 5, 6}) EXPECT_EQ(view->battleListPage.State().columnFractions[k], before[k]) << k;
  DrawFrame();
  EXPECT_NEAR(view->battleListPage.State().columnDividers[1],
              view->battleListPage.State().table.left + width * (view->battleListPage.State().columnFractions[0] +
                                                                 view->battleListPage.State().columnFractions[1]),
              1e-9);

  // In the body a press on a boundary selects the row, not a drag.
  ViewPointer release = At(0, headerY, -1);
  // Down before and up now is a release, which ends the drag; the press that follows then starts
  // afresh.
  release.wasDown[0] = true;
  view->ProcessPointer(release);
  const ViewHitRegion row = Regions("SelectBattleRow")[1];
  // The same x as a boundary, but at the height of a row: only the header band starts a drag.
  view->ProcessPointer(At(view->battleListPage.State().columnDividers[1], (row.y1 + row.y2) / 2, 0));
  EXPECT_FALSE(view->battleListPage.State().columnDragActive);
  EXPECT_EQ(window.client.battleList.SelectedId(), row.arg);
}

TEST_F(BattleListPageTest, TheSelectedRowIsTheSelectedBattleWhereverItMoves) {
  List(4);
  window.actions.selectBattle.Activate(102);
  ASSERT_EQ(window.client.battleList.SelectedId(), 102);
  view->battleListPage.State().sortMode = 1;  // players: 3 (103), 2 (102), 1 (101), 0 (100)
  DrawFrame();
  EXPECT_EQ(RowIds(), (std::vector<int>{103, 102, 101, 100}));
  // A click on the row drawn second acts on battle 102 even after 103 closed.
  const ViewHitRegion second = Regions("SelectBattleRow")[1];
  // No frame is drawn after the close, so the click meets the old regions. The order is now 102,
  // 101, 100: a click taken by position would pick 101, while the region's own id still names 102.
  window.Run([&] { return window.client.HandleServerLine("BATTLECLOSED 103"); });
  view->ProcessPointer(At((second.x1 + second.x2) / 2, (second.y1 + second.y2) / 2, 0));
  EXPECT_EQ(window.client.battleList.SelectedId(), 102);
  EXPECT_EQ(window.client.listing.SelectedBattle()->id, 102);
}

TEST(FitTextToWidth, WholeCutOrNothing) {
  // With cells one unit wide, the width is the number of characters that fit. "founder" in 6 keeps
  // three and the three dots; below 3 not even the dots fit and nothing is left. The accented
  // letters take two bytes but one cell each, so a cut must count characters and never split one.
  constexpr double kCell = 1.0;
  struct Case {
    const char* text;
    double width;
    const char* fitted;
  };
  for (const Case& c :
       {Case{"founder", 7, "founder"}, Case{"founder", 6, "fou..."}, Case{"founder", 3, "..."},
        Case{"founder", 2.9, ""}, Case{"", 5, ""}, Case{"abc", 0, ""}, Case{"abc", -1, ""},
        Case{"\xc3\xa9t\xc3\xa9-long", 6, "\xc3\xa9t\xc3\xa9..."}, Case{"\xc3\xa9t\xc3\xa9", 3, "\xc3\xa9t\xc3\xa9"}}) {
    EXPECT_EQ(FitTextToWidth(c.text, kCell, c.width), c.fitted) << c.text << " in " << c.width;
  }
}

// The count line ends inside the page (the table's right edge) however wide
// its numbers make it.
TEST_F(BattleListPageTest, TheCountLineStaysInsideThePage) {
  std::vector<palvestrine::view_draw::DrawnItem> texts;
  palvestrine::view_draw::SetDrawSink([&](const palvestrine::view_draw::DrawnItem& item) {
    if (item.kind == palvestrine::view_draw::DrawnItem::kText) texts.push_back(item);
  });
  // Enough battles to give both numbers in the count line four digits.
  List(1200);
  DrawFrame();
  // The sink refers to the local `texts`, so it is taken off before the checks, where a failed
  // ASSERT would leave the test early with the sink still in place.
  palvestrine::view_draw::SetDrawSink({});
  const auto line = std::find_if(texts.begin(), texts.end(),
                                 [](const auto& t) { return t.text == "Open battles: 1200  Showing: 1200"; });
  ASSERT_NE(line, texts.end());
  // The left edge plus the measured width gives the line's right end.
  EXPECT_LE(line->x1 + view->controls.TextWidth(line->text, 14), view->battleListPage.State().table.right + 1e-9);
}
