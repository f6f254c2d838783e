// The Room page headless: what it draws (texts, fills and lines heard through
// the drawing sink, one byte = 0.01 wide without a screen) and the regions
// it records for the header, the status bar, the dropdowns, the member table
// and the battle chat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "lobby/client/room/colour_palette.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"

using palvestrine::BattleMember;
using palvestrine::LobbyTab;
using palvestrine::ViewHitRegion;
using palvestrine::view_draw::DrawnItem;

namespace {

// Page rectangle handed to Draw as left, top, right, bottom. Y grows upwards, so top is the larger
// number, and the page is 1.9 wide and 1.8 tall.
constexpr double kLeft = -0.95, kTop = 0.85, kRight = 0.95, kBottom = -0.95;

// Colours as the view draws them.
struct Rgb {
  float r, g, b;
};
constexpr Rgb kHighlight{1.0f, 0.95f, 0.05f};
constexpr Rgb kBright{0.1f, 1.0f, 0.24f};
constexpr Rgb kAlert{1.0f, 0.2f, 0.12f};
constexpr Rgb kText{0.06f, 0.68f, 0.16f};

// Compares with a tolerance of 1e-4 per channel because the colours are floats. The constants
// above are matched by value, so a changed shade in the view has to be changed here too.
bool Is(const DrawnItem& item, Rgb c) {
  return std::abs(item.r - c.r) < 1e-4f && std::abs(item.g - c.g) < 1e-4f && std::abs(item.b - c.b) < 1e-4f;
}

// Each test fills window.client by hand, calls DrawPage and then checks two records of that one
// drawing: view->hitRegions for what can be clicked and `drawn` for what was painted. Both are in
// drawing order, which several tests rely on when they index into them.
class RoomPageTest : public LobbyWindowTest {
 protected:
  RoomPageTest() {
    view = AttachLobbyView(window);
    window.view = view;
    window.activeTab = LobbyTab::Room;
    // The sink is global to the drawing code and captures this fixture, so every item drawn while
    // a test runs is appended to `drawn`.
    palvestrine::view_draw::SetDrawSink([this](const DrawnItem& item) { drawn.push_back(item); });
  }
  // The sink must be emptied before `drawn` is destroyed. A destructor's body runs ahead of its
  // members' destruction, so no later drawing can reach a dead fixture through the captured
  // pointer.
  ~RoomPageTest() override { palvestrine::view_draw::SetDrawSink({}); }

  // A listed battle with id 7, joined.
  palvestrine::BattleInfo& JoinBattle(const std::string& title = "Evening 2v2") {
    palvestrine::BattleInfo battle;
    battle.id = 7;
    battle.founder = "Host";
    battle.title = title;
    battle.maxPlayers = 8;
    battle.gameName = "Velmarch 1.0";
    window.client.lobbyState.battles.push_back(battle);
    // Listing the battle and entering it are separate steps: the page looks up the room's id among
    // the listed battles, so both must say 7.
    window.client.room.Enter(7);
    // The reference points into the battle list, so use it only until that list is cleared or
    // added to.
    return window.client.lobbyState.battles.back();
  }
  BattleMember& AddMember(const std::string& name, bool spectator = false) {
    BattleMember member;
    member.name = name;
    member.spectator = spectator;
    // Teams and allies count from 0 here, while the page shows them from 1.
    member.team = 0;
    member.ally = 0;
    return window.client.lobbyState.battleMembers.push_back(member);
  }
  // One page drawing alone: its regions and what it drew.
  void DrawPage() {
    // Drawing only appends, so both records are emptied first. Otherwise a check for something
    // absent would still find the previous drawing's entries. Tests that call roomPage.Draw or a
    // single part directly have to do this clearing themselves.
    view->hitRegions.clear();
    drawn.clear();
    view->roomPage.Draw(kLeft, kTop, kRight, kBottom, view->rightColumnBottom);
  }
  // Returns copies in the order they were recorded, so the result stays usable after the next
  // drawing. An action that appears both in the status bar and in the member table gives two
  // entries.
  std::vector<ViewHitRegion> Regions(std::string_view action) const {
    std::vector<ViewHitRegion> found;
    for (const auto& r : view->hitRegions)
      if (r.action == action) found.push_back(r);
    return found;
  }
  // Finds the first text item equal to the whole string, not one that merely contains it: "m0"
  // does not match "m01". The pointer leads into `drawn`, so it dangles once the page is drawn
  // again and must be read before that.
  const DrawnItem* Text(const std::string& text) const {
    for (const DrawnItem& item : drawn)
      if (item.kind == DrawnItem::kText && item.text == text) return &item;
    return nullptr;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const DrawnItem& item : drawn)
      if (item.kind == DrawnItem::kText) texts.push_back(item.text);
    return texts;
  }
  bool HasText(const std::string& text) const { return Text(text) != nullptr; }
  // The member table's rows lie above the status bar's top.
  double StatusBarTop() const {
    // The first StartBattle region is the status bar's; the room column records its own later.
    // Without either, -9.0 lies far below the page, so TableRegions would then keep every region.
    const auto team = std::find_if(view->hitRegions.begin(), view->hitRegions.end(),
                                   [](const ViewHitRegion& r) { return r.action == "StartBattle"; });
    return team == view->hitRegions.end() ? -9.0 : team->y1;
  }
  std::vector<ViewHitRegion> TableRegions(std::string_view action) const {
    std::vector<ViewHitRegion> found;
    const double bar = StatusBarTop();
    // y2 is a region's lower edge. Only regions lying wholly above the bar are kept, which
    // separates the own row's controls from the status bar's controls with the same actions.
    for (const auto& r : Regions(action))
      if (r.y2 > bar) found.push_back(r);
    return found;
  }

  PalvestrineView* view = nullptr;
  std::vector<DrawnItem> drawn;
};

}  // namespace

TEST_F(RoomPageTest, WithoutABattleOnlyTheHintAndNoRegions) {
  // Stale values are planted first, so the zero and the false checked below can only come from
  // this drawing having reset the map box.
  view->mapBox.State().rect.right = 0.5;
  view->mapBox.State().hovered = true;
  DrawPage();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Join or select a battle in the Battles tab."});
  EXPECT_TRUE(view->hitRegions.empty());
  EXPECT_EQ(view->mapBox.State().rect.right, 0.0);
  EXPECT_FALSE(view->mapBox.State().hovered);
}

TEST_F(RoomPageTest, AJoinedBattleNoLongerListedFallsBackToTheSelectedRow) {
  JoinBattle("Selected one");
  // No listed battle has id 99, so the joined room cannot be found and row 0 of the battle list is
  // shown instead.
  window.client.room.Enter(99);
  window.client.battleList.selected = 0;
  DrawPage();
  EXPECT_TRUE(HasText("Selected one"));
  // The list holds one battle, so index 1 is past its end. With neither a joined nor a selected
  // battle to show, the page falls back to its hint.
  window.client.battleList.selected = 1;
  DrawPage();
  EXPECT_TRUE(HasText("Join or select a battle in the Battles tab."));
}

TEST_F(RoomPageTest, TitleIsCutTo36BytesAndAnEmptyOneNamed) {
  // Text compares whole strings, so finding the 36-byte prefix proves that the 50-byte title was
  // cut exactly there and not a byte earlier or later.
  const std::string fifty(50, 'T');
  const struct {
    std::string title, shown;
  } cases[] = {{"", "(untitled battle)"}, {fifty, fifty.substr(0, 36)}, {"Short", "Short"}};
  for (const auto& c : cases) {
    // JoinBattle appends, so without this the battles of earlier turns would stay listed under the
    // same id 7.
    window.client.lobbyState.battles.clear();
    JoinBattle(c.title);
    DrawPage();
    const DrawnItem* title = Text(c.shown);
    ASSERT_NE(title, nullptr) << c.title;
    EXPECT_TRUE(Is(*title, kHighlight));
  }
}

TEST_F(RoomPageTest, HeaderCountsPlayersAndSpectatorsOfTheRoom) {
  JoinBattle();
  AddMember("a");
  AddMember("b");
  // A spectator is left out of the player count: three members give two players out of maxPlayers
  // 8, and one spectator.
  AddMember("c", true);
  DrawPage();
  EXPECT_TRUE(HasText("Players 2/8"));
  EXPECT_TRUE(HasText("Specs 1"));
  EXPECT_TRUE(HasText("Idle"));
  EXPECT_TRUE(HasText("Net down"));
  EXPECT_TRUE(HasText("Allies 2"));
}

// A lost connection wins over any age. Otherwise the tone is judged on the exact age and the text
// on the whole second: 35.0 is still fresh and 35.4 is stale, though both read "35s". A negative
// age is shown as 0.
TEST_F(RoomPageTest, NetworkLineByReceiveAge) {
  using L = palvestrine::RoomNetworkLine;
  // Infinity stands for a connection on which nothing has been received yet. It gives "?" instead
  // of a number and counts as fresh, not stale.
  const double never = std::numeric_limits<double>::infinity();
  const struct {
    bool connected;
    double seconds;
    const char* text;
    L::Tone tone;
  } cases[] = {{false, 3.0, "Net down", L::kDown},    {true, never, "Net RX ?", L::kFresh},
               {true, 36.0, "Net RX 36s", L::kStale}, {true, 35.0, "Net RX 35s", L::kFresh},
               {true, 35.4, "Net RX 35s", L::kStale}, {true, -2.0, "Net RX 0s", L::kFresh}};
  for (const auto& c : cases) {
    const L line = palvestrine::RoomNetworkText(c.connected, c.seconds);
    EXPECT_EQ(line.text, c.text) << c.seconds;
    EXPECT_EQ(line.tone, c.tone) << c.seconds;
  }
  // A connection that never received is drawn green.
  JoinBattle();
  window.client.lobbyState.connected = true;
  DrawPage();
  ASSERT_NE(Text("Net RX ?"), nullptr);
  EXPECT_TRUE(Is(*Text("Net RX ?"), kBright));
}

// The ok flag decides first, so an empty detail with ok set still reads OK. Only without it does
// the detail matter: blank, including any mix of white space, means unknown, and anything else
// means NO.
TEST_F(RoomPageTest, SyncChipStatusAndColour) {
  const struct {
    const char* detail;
    bool ok;
    const char* text;
    Rgb colour;
  } cases[] = {{" \t\r\n\v\f", false, "Eng ?", kText},
               {"", false, "Eng ?", kText},
               {"", true, "Eng OK", kBright},
               {"105.1", true, "Eng OK", kBright},
               {"105.1", false, "Eng NO", kAlert}};
  for (const auto& c : cases) {
    drawn.clear();
    view->roomPage.DrawSyncChip("Eng", c.detail, c.ok, 0.0, 0.0, 0.086);
    ASSERT_NE(Text(c.text), nullptr) << c.detail << c.ok;
    EXPECT_TRUE(Is(*Text(c.text), c.colour)) << c.text;
  }
}

// Letter case does not matter for the colour: "CORE", "Arm" and "lumrex" each get their own. The
// badge's letter is the name's first one in upper case, so "the keshi" shows T. An empty name gets
// the same blue as "Arm" and a question mark.
TEST_F(RoomPageTest, SideBadgeColours) {
  const struct {
    const char* side;
    Rgb colour;
    const char* letter;
  } cases[] = {{"CORE", {0.92f, 0.12f, 0.08f}, "C"},   {"Arm", {0.2f, 0.55f, 0.95f}, "A"},
               {"lumrex", {0.12f, 0.78f, 0.24f}, "L"}, {"Orvan", {0.95f, 0.66f, 0.08f}, "O"},
               {"Zubari", {0.56f, 0.26f, 0.95f}, "Z"}, {"the keshi", {0.92f, 0.24f, 0.78f}, "T"},
               {"", {0.2f, 0.55f, 0.95f}, "?"}};
  for (const auto& c : cases) {
    drawn.clear();
    view->icons.DrawFactionBadge(c.side, 0.0, 0.1, 0.1, 0.0);
    // The items come in a fixed order: the black backing fill, the coloured fill 0.002 inside it,
    // then the letter. The count is asserted first because the next lines index into the vector.
    ASSERT_GE(drawn.size(), 3u);
    ASSERT_EQ(drawn[1].kind, DrawnItem::kFill);
    EXPECT_TRUE(Is(drawn[1], c.colour)) << c.side;
    EXPECT_NEAR(drawn[1].x1, 0.002, 1e-12) << "inset inside the black fill";
    EXPECT_TRUE(HasText(c.letter)) << c.side;
  }
}

TEST_F(RoomPageTest, SideMenuOffersSideZeroForAnEmptyListAndTheGameSidesOtherwise) {
  EXPECT_EQ(palvestrine::SideMenuEntries({}), std::vector<std::string>{"Side 0"});
  JoinBattle();
  // The menu is opened by setting the page state directly, without a press on its button, so the
  // anchor rectangle has to be filled in as well.
  view->roomPage.State().dropdownOpen = true;
  view->roomPage.State().dropdownMenu = palvestrine::ViewAction::SideMenu;
  view->roomPage.State().dropdown.left = 0.0;
  view->roomPage.State().dropdown.top = 0.5;
  // The anchor is only 0.05 wide, narrower than a menu may be, so the entries run from 0.0 to 0.17
  // instead of ending at 0.05.
  view->roomPage.State().dropdown.right = 0.05;
  DrawPage();
  const std::vector<std::string> sides = window.client.room.SideList();
  const auto entries = Regions("ChooseSide");
  ASSERT_EQ(entries.size(), sides.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].arg, static_cast<int>(i));
    EXPECT_NEAR(entries[i].x2, 0.17, 1e-12) << "at least 0.17 wide";
    EXPECT_TRUE(HasText(sides[i]));
  }
  EXPECT_EQ(view->hitRegions.back().action, "ChooseSide") << "the dropdown's regions are topmost";
}

TEST_F(RoomPageTest, ColourMenuMarksTheOwnColourOnly) {
  JoinBattle();
  view->roomPage.State().dropdownOpen = true;
  view->roomPage.State().dropdownMenu = palvestrine::ViewAction::ColourMenu;
  view->roomPage.State().dropdown.left = 0.0;
  view->roomPage.State().dropdown.top = 0.5;
  // Collects the highlight-coloured lines at or right of the menu's left edge 0.0 and at or below
  // its top 0.5, which leaves out such lines elsewhere on the page. The pointers lead into
  // `drawn`, so the lambda is called anew after each drawing.
  auto marks = [&] {
    std::vector<const DrawnItem*> found;
    for (const DrawnItem& item : drawn)
      if (item.kind == DrawnItem::kLine && Is(item, kHighlight) && item.x1 >= 0.0 && item.y1 <= 0.5)
        found.push_back(&item);
    return found;
  };
  window.client.room.SetLocalColour(palvestrine::LobbyColourPalette[5]);
  DrawPage();
  ASSERT_EQ(Regions("ChooseColour").size(), 16u);
  ASSERT_EQ(marks().size(), 1u);
  // Entry 5 is row 1, column 1.
  EXPECT_NEAR(marks()[0]->x1, 0.04 + 0.004, 1e-12);
  EXPECT_NEAR(marks()[0]->y1, 0.5 - 0.04 - 0.004, 1e-12);
  // A colour that is not in the palette marks no entry at all; the nearest one is not picked.
  window.client.room.SetLocalColour(0x123456);
  DrawPage();
  EXPECT_TRUE(marks().empty());
}

TEST_F(RoomPageTest, WhileAnEditAwaitsTheHostTeamAndAllyArePlainBoxesAndTheirMenuHides) {
  JoinBattle();
  // The user's own row is found by name, so the configured name must equal the member added next.
  // Without that match only the status bar would offer the controls.
  window.client.settings.username = "bob";
  AddMember("bob");
  window.client.room.SetLocalTeam(2);
  window.client.room.SetLocalAlly(4);
  view->roomPage.State().dropdownOpen = true;
  view->roomPage.State().dropdownMenu = palvestrine::ViewAction::TeamMenu;
  DrawPage();
  EXPECT_EQ(Regions("TeamMenu").size(), 2u) << "status bar and own row";
  EXPECT_EQ(Regions("ChooseTeam").size(), 16u);

  // While the flag is set, the team and ally controls record no regions, so no second edit can be
  // clicked before the host has answered the first.
  window.client.room.SetEditAwaitingHost(true);
  DrawPage();
  EXPECT_TRUE(Regions("TeamMenu").empty());
  EXPECT_TRUE(Regions("AllyMenu").empty());
  EXPECT_TRUE(Regions("ChooseTeam").empty());
  EXPECT_TRUE(view->roomPage.State().dropdownOpen) << "it comes back once the host confirmed";
  // Team 2 and ally 4 count from 0, so they are shown as 3 and 5. The values stay readable
  // although the boxes cannot be clicked.
  EXPECT_TRUE(HasText("3"));
  EXPECT_TRUE(HasText("5"));
  EXPECT_EQ(Regions("SideMenu").size(), 2u) << "the side is no host edit";
}

TEST_F(RoomPageTest, StartStaysBetween007And01Wide) {
  JoinBattle();
  // A narrow, a middling and a very wide page, all starting at x = -1.0. The button's width
  // follows the page only within its two limits.
  for (double width : {0.8, 1.4, 3.0}) {
    view->hitRegions.clear();
    view->roomPage.Draw(-1.0, kTop, -1.0 + width, kBottom, view->rightColumnBottom);
    // The status bar's Start first, then the room column's own.
    const auto s = Regions("StartBattle");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_GE(s[0].x2 - s[0].x1, 0.07 - 1e-12) << width;
    EXPECT_LE(s[0].x2 - s[0].x1, 0.1 + 1e-12) << width;
  }
}

TEST_F(RoomPageTest, OwnRowCarriesTheStatusControlsFoundByTheConfiguredName) {
  JoinBattle();
  // With the login name empty, the own row can be found only through settings.username.
  window.client.lobbyState.loginName.clear();
  window.client.settings.username = "bob";
  AddMember("alice").ready = true;
  AddMember("bob");
  AddMember("carol", true);
  DrawPage();
  // Exactly one of each among three members: alice's and carol's rows carry no controls, and the
  // status bar's copies are filtered out by TableRegions.
  for (std::string_view a : {"ToggleReady", "ColourMenu", "SideMenu", "TeamMenu", "AllyMenu"}) {
    EXPECT_EQ(TableRegions(a).size(), 1u) << std::string(a);
  }
  EXPECT_TRUE(HasText("ready"));
  EXPECT_TRUE(HasText("spec"));
  ASSERT_NE(Text("bob"), nullptr);
  EXPECT_TRUE(Is(*Text("bob"), kAlert));
  EXPECT_TRUE(Is(*Text("alice"), kBright));

  // Being a spectator removes only the toggle in the table row. The status bar keeps its own,
  // which is why the two are counted separately below.
  window.client.room.SetLocalSpectator(true);
  DrawPage();
  EXPECT_TRUE(TableRegions("ToggleReady").empty()) << "a spectating user's row has no Ready toggle";
  EXPECT_EQ(Regions("ToggleReady").size(), 1u) << "the status bar's stays";
}

TEST_F(RoomPageTest, SyncCellOfTheOwnRowFollowsTheBattleAndOfOthersTheirStatus) {
  palvestrine::BattleInfo& battle = JoinBattle();
  window.client.settings.username = "bob";
  AddMember("bob");
  // The own row's cell shows the battle's syncState. Values 0 and 9 both read "?", but 0, not
  // known yet, is in plain text colour, while 9, outside the known range, is in the alert colour.
  const struct {
    int state;
    const char* text;
    Rgb colour;
  } own[] = {{0, "?", kText},    {1, "OK", kBright}, {2, "ENG", kAlert}, {3, "MAP", kAlert},
             {4, "MOD", kAlert}, {5, "NO", kAlert},  {9, "?", kAlert}};
  for (const auto& c : own) {
    battle.syncState = c.state;
    DrawPage();
    ASSERT_NE(Text(c.text), nullptr) << c.state;
    EXPECT_TRUE(Is(*Text(c.text), c.colour)) << c.state;
  }
  // With bob removed and syncState left at 9, a "NO" can come only from alice's own status. Sync 2
  // reads NO here, while the battle's state 2 reads ENG: the two scales differ.
  window.client.lobbyState.battleMembers.clear();
  AddMember("alice").sync = 2;
  DrawPage();
  ASSERT_NE(Text("NO"), nullptr);
  EXPECT_TRUE(Is(*Text("NO"), kAlert));
}

TEST_F(RoomPageTest, MemberCellsForOddValues) {
  JoinBattle();
  BattleMember& m = AddMember("zed");
  m.side = -1;
  m.colour = 0x00FF00;
  // Handicaps are limited to 0 to 127 for display: 150 shows as 127%, and the -5 below as 0%.
  m.handicap = 150;
  // Shown rounded to two decimals, hence 23.46.
  m.skill = 23.456;
  m.rank = 7;
  // Adding a member may move the earlier ones, so `m` is finished with before this line.
  BattleMember& n = AddMember("neg");
  n.handicap = -5;
  n.colour = -1;
  n.rank = -1;
  DrawPage();
  EXPECT_TRUE(HasText("-"));
  EXPECT_TRUE(HasText("127%"));
  EXPECT_TRUE(HasText("0%"));
  EXPECT_TRUE(HasText("23.46"));
  EXPECT_TRUE(HasText("--"));
  EXPECT_TRUE(HasText("8")) << "rank 7 without an icon";
  EXPECT_TRUE(HasText("?"));
  const auto green = std::find_if(drawn.begin(), drawn.end(), [](const DrawnItem& i) {
    return i.kind == DrawnItem::kFill && Is(i, {0.0f, 1.0f, 0.0f});
  });
  EXPECT_NE(green, drawn.end()) << "0x00FF00 is pure green";
  const auto dark = std::find_if(drawn.begin(), drawn.end(), [](const DrawnItem& i) {
    return i.kind == DrawnItem::kFill && Is(i, {0.03f, 0.04f, 0.048f});
  });
  EXPECT_NE(dark, drawn.end()) << "no colour is the dark swatch";
}

TEST_F(RoomPageTest, HoveredRankIconShowsItsTitle) {
  JoinBattle();
  AddMember("vet").rank = 7;
  DrawPage();
  EXPECT_FALSE(view->roomPage.State().rankTooltip.shown);
  const DrawnItem* icon = Text("8");
  ASSERT_NE(icon, nullptr);
  // The first drawing tells where the icon lies; the pointer is then put a little right of and
  // below its top left corner. The icon's position has to be read before DrawPage, which empties
  // `drawn`. Hovering is worked out during drawing, so a second one is needed.
  view->lastPointer.x = icon->x1 + 0.004;
  view->lastPointer.y = icon->y1 - 0.006;
  DrawPage();
  EXPECT_TRUE(view->roomPage.State().rankTooltip.shown);
  EXPECT_EQ(view->roomPage.State().rankTooltip.rank, 7);
  EXPECT_TRUE(HasText("Rank 8: Legendary"));

  drawn.clear();
  // Rank -1 has neither number nor title, and both get a placeholder.
  view->roomPage.DrawRankTooltip(-1, 0.0, 0.0);
  EXPECT_TRUE(HasText("Rank ?: Unknown"));
  // Near the right edge it opens to the left and stays inside +-0.98.
  for (double x : {0.95, 0.9, -0.97}) {
    drawn.clear();
    view->roomPage.DrawRankTooltip(3, x, 0.99);
    ASSERT_FALSE(drawn.empty());
    const DrawnItem& box = drawn[0];
    EXPECT_GE(box.x1, -0.98 - 1e-12) << x;
    EXPECT_LE(box.y1, 0.98 + 1e-12) << x;
    if (x > 0.5) {
      EXPECT_LT(box.x2, x) << "left of the icon";
    }
  }
}

TEST_F(RoomPageTest, MemberTableScrollsWithAThumbNeverShorterThan005) {
  JoinBattle();
  for (int i = 0; i < 300; ++i) AddMember("m" + std::to_string(i));
  // Far past the end on purpose: the drawing has to bring the offset back to maxOffset, which it
  // computes from the rows that fit.
  view->roomPage.State().membersScroll.offset = 100000;
  DrawPage();
  const auto& scroll = view->roomPage.State().membersScroll;
  EXPECT_GT(scroll.maxOffset, 0);
  EXPECT_EQ(scroll.offset, scroll.maxOffset);
  EXPECT_GE(scroll.thumbTop - scroll.thumbBottom, 0.05 - 1e-12);
  EXPECT_NEAR(scroll.thumbBottom, scroll.track.bottom, 1e-9) << "the last rows: thumb at the bottom";
  EXPECT_TRUE(HasText("m299"));
  EXPECT_FALSE(HasText("m0"));
}

class RoomChatTest : public RoomPageTest {
 protected:
  // Only adds the message to the lobby state. Nothing is wrapped into rows until the next
  // DrawPage, so tests can queue several messages and then draw once.
  void Say(const std::string& author, const std::string& text, const std::string& time = "12:00:00") {
    palvestrine::ChatMessage message;
    message.channel = "battle";
    message.author = author;
    message.text = text;
    message.time = time;
    window.client.lobbyState.AppendChatMessage(message);
  }
};

TEST_F(RoomChatTest, CacheIsRebuiltOnlyWhenItsKeyChanges) {
  JoinBattle();
  Say("alice", "hello");
  DrawPage();
  // A reference to the page's own cache, so it shows the state after each later drawing. The
  // generation below is copied by value instead, to have something to compare with.
  const auto& cache = view->roomPage.State().chatCache;
  ASSERT_EQ(cache.Rows().size(), 1u);
  // A rebuild wraps every message again under a new generation.
  const uint64_t generation = cache.Generation();
  DrawPage();
  EXPECT_EQ(cache.Generation(), generation) << "same key: no wrapping";
  Say("carol", "again");
  DrawPage();
  ASSERT_EQ(cache.Rows().size(), 2u);
  EXPECT_EQ(cache.Generation(), generation);
  EXPECT_EQ(cache.LastWrapped(), 1u) << "an arrival wraps only the new message";
  EXPECT_EQ(cache.Rows()[0].author, "alice");
  EXPECT_EQ(cache.Rows()[1].author, "carol");
  view->hitRegions.clear();
  // The wrapping depends on the chat's width, so a page 0.01 narrower makes every row stale and
  // both messages are wrapped again.
  view->roomPage.Draw(kLeft, kTop, kRight - 0.01, kBottom, view->rightColumnBottom);
  EXPECT_NE(cache.Generation(), generation) << "another width";
  EXPECT_EQ(cache.LastWrapped(), 2u);
  const uint64_t narrower = cache.Generation();
  window.client.lobbyState.battles[0].founder = "Other";
  DrawPage();
  EXPECT_NE(cache.Generation(), narrower) << "another battle";
  EXPECT_EQ(cache.Rows()[0].author, "alice");
}

TEST_F(RoomChatTest, ArrivalsAtAFullHistoryGiveTheRowsOfAWholeRebuild) {
  JoinBattle();
  // 320 bytes, long enough to wrap over several rows. Every tenth message is this URL, message 0
  // included, so dropping the oldest message has to remove all of its rows and not just one.
  const std::string url = "https://example.org/" + std::string(300, 'u');
  for (size_t i = 0; i < palvestrine::kHistoryLines; ++i)
    Say("a" + std::to_string(i % 7), i % 10 == 0 ? url : "m" + std::to_string(i));
  DrawPage();
  // Three arrive: the oldest three leave the history.
  Say("b", "late one " + url);
  Say("c", "late two");
  Say("d", "late three");
  DrawPage();
  std::vector<std::string> incremental;
  for (const auto& line : view->roomPage.State().chatCache.Rows()) incremental.push_back(line.text + "|" + line.link);
  // Discards the cached rows, so the next drawing wraps the whole history afresh. That result is
  // the yardstick for the rows built up step by step, links included.
  view->roomPage.State().chatCache.Invalidate();
  DrawPage();
  std::vector<std::string> rebuilt;
  for (const auto& line : view->roomPage.State().chatCache.Rows()) rebuilt.push_back(line.text + "|" + line.link);
  EXPECT_EQ(incremental, rebuilt);
  // Three arrivals at a full history push out messages 0, 1 and 2. Message 3 is now first; its
  // author is a3 because 3 % 7 is 3.
  EXPECT_EQ(view->roomPage.State().chatCache.Rows().front().text, "[12:00:00] a3: m3") << "messages 0 to 2 left";
  EXPECT_EQ(view->roomPage.State().chatCache.Rows().back().author, "d");
}

TEST_F(RoomChatTest, WithoutTheBattleChannelNoLinesAndAFullScrollbar) {
  JoinBattle();
  palvestrine::ChatMessage message;
  message.channel = "main";
  message.author = "x";
  message.text = "elsewhere";
  window.client.lobbyState.AppendChatMessage(message);
  DrawPage();
  EXPECT_TRUE(view->roomPage.State().chatCache.Rows().empty());
  // With nothing to scroll, the thumb covers the whole track.
  EXPECT_EQ(view->roomPage.State().chatScroll.thumbTop, view->roomPage.State().chatScroll.track.top);
  EXPECT_EQ(view->roomPage.State().chatScroll.thumbBottom, view->roomPage.State().chatScroll.track.bottom);
  EXPECT_FALSE(HasText("elsewhere"));
}

TEST_F(RoomChatTest, RowsTakeTheirColoursAuthorsAndTime) {
  JoinBattle();
  // JoinBattle names "Host" as the founder, which is what sets fromFounder on this row.
  Say("Host", "from the founder");
  Say("system", "a notice");
  Say("averyveryverylongauthorname", "cut author");
  Say("alice", "no time", "");
  DrawPage();
  ASSERT_EQ(view->roomPage.State().chatCache.Rows().size(), 4u);
  EXPECT_TRUE(view->roomPage.State().chatCache.Rows()[0].fromFounder);
  EXPECT_TRUE(view->roomPage.State().chatCache.Rows()[1].system);
  // Authors are cut to 16 bytes.
  EXPECT_EQ(view->roomPage.State().chatCache.Rows()[2].author, "averyveryverylon");
  EXPECT_FALSE(view->roomPage.State().chatCache.Rows()[3].time.empty()) << "the clock time of the rebuild";
  EXPECT_TRUE(Is(*Text("from the founder"), kHighlight));
  EXPECT_TRUE(Is(*Text("a notice"), kHighlight));
  EXPECT_TRUE(Is(*Text("cut author"), kBright));
}

TEST_F(RoomChatTest, OwnNameIsMarkedInAnyCaseAndAsAuthor) {
  JoinBattle();
  window.client.lobbyState.loginName = "Bob";
  // The line is drawn in pieces, split around each mention: "hi " in the normal colour, then "BOB"
  // in red, and so on. The full stop after "bob" does not prevent the match.
  Say("carol", "hi BOB and bob.");
  Say("bob", "mine");
  DrawPage();
  std::vector<std::string> red;
  for (const DrawnItem& item : drawn)
    if (item.kind == DrawnItem::kText && Is(item, kAlert)) red.push_back(item.text);
  EXPECT_EQ(std::count(red.begin(), red.end(), "BOB"), 1);
  // No member is added in this test, so no table row contributes another red "bob".
  EXPECT_EQ(std::count(red.begin(), red.end(), "bob"), 2) << "the mention and the author";
  EXPECT_TRUE(Is(*Text("hi "), kBright));
}

TEST_F(RoomChatTest, EveryPieceOfACutUrlOpensTheWholeUrl) {
  JoinBattle();
  const std::string url = "https://example.org/" + std::string(400, 'a');
  Say("alice", url);
  DrawPage();
  ASSERT_GT(view->roomPage.State().chatCache.Rows().size(), 2u);
  const auto links = Regions("OpenUrl");
  // One region per row: each piece of the URL is clickable and carries the full address, not just
  // the part visible in its row.
  ASSERT_EQ(links.size(), view->roomPage.State().chatCache.Rows().size());
  for (const auto& link : links) EXPECT_EQ(link.text, url);

  // Words after the URL's last piece are no part of the link: a URL two rows
  // and five bytes long.
  const palvestrine::RoomChatLine& full = view->roomPage.State().chatCache.Rows()[0];
  // How many bytes of message text fit in a row, measured from a row the long URL filled
  // completely. The prefix holds the time and author, so it is taken off.
  const size_t capacity = full.text.size() - full.prefix.size();
  // The fixed start of the URL is 20 bytes, so the total is 2 * capacity + 5: two full rows and a
  // third holding just "bbbbb", followed by the other words. Author and time match the first
  // message, which keeps the prefix length the same.
  const std::string shorter = "https://example.org/" + std::string(2 * capacity + 5 - 20, 'b');
  Say("alice", shorter + " and more");
  DrawPage();
  ASSERT_TRUE(HasText("bbbbb"));
  const ViewHitRegion tail = Regions("OpenUrl").back();
  EXPECT_EQ(tail.text, shorter);
  EXPECT_NEAR(tail.x2 - tail.x1, view->controls.TextWidth("bbbbb", 13), 1e-9);
  ASSERT_TRUE(HasText(" and more"));
  EXPECT_TRUE(Is(*Text(" and more"), kBright));
}

TEST_F(RoomChatTest, ScrollShowsTheNewestLinesAtOffsetZero) {
  JoinBattle();
  for (int i = 0; i < 100; ++i) Say("a", "line" + std::to_string(i));
  DrawPage();
  const int maxOffset = view->roomPage.State().chatScroll.maxOffset;
  // Each message takes one row, so 100 rows minus the largest offset is the number visible. If 20
  // fit, the largest offset is 80: offset 0 shows line80 to line99, and offset 80 shows line0 to
  // line19.
  const int shown = 100 - maxOffset;
  ASSERT_GT(shown, 1);
  EXPECT_TRUE(HasText("line99"));
  EXPECT_TRUE(HasText("line" + std::to_string(100 - shown)));
  EXPECT_FALSE(HasText("line" + std::to_string(99 - shown)));
  view->roomPage.State().chatScroll.offset = maxOffset;
  DrawPage();
  EXPECT_TRUE(HasText("line0"));
  EXPECT_FALSE(HasText("line" + std::to_string(shown)));
  EXPECT_EQ(Regions("SendChat").size(), 1u);
  EXPECT_EQ(Regions("FocusField").size(), 1u);
}

// A menu opened and lists scrolled in one room belong to it: the same room
// drawn again keeps them, another battle shown (joined, or none and then one
// again, or the same one by another account) starts with the menu closed and
// the lists at their newest rows.
TEST_F(RoomChatTest, AnotherBattleShownClosesTheMenuAndStartsTheListsOver) {
  struct Change {
    const char* what;
    // The own room after the change: another battle's id and founder, or
    // none (-1) and then the first room again.
    int id;
    const char* founder;
    // Left out in the first three cases, which then take false.
    bool otherAccount = false;
  };
  const Change changes[] = {{"another room joined", 8, "Other"},
                            {"the same id by another host", 7, "Other"},
                            {"left, then the first room again", -1, ""},
                            {"the same room after a login as another account", 7, "Host", true}};
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    window.client.lobbyState.battles.clear();
    window.client.lobbyState.battleMembers.clear();
    window.client.room.Reset();
    // Forgets which battle the page showed last, so a turn does not inherit the menu and scroll
    // positions of the one before it.
    view->roomPage.State().shownBattle.reset();
    JoinBattle();
    window.client.settings.username = "bob";
    AddMember("bob");
    for (int i = 0; i < 300; ++i) AddMember("m" + std::to_string(i));
    for (int i = 0; i < 100; ++i) Say("a", "line" + std::to_string(i));
    DrawPage();
    // The player opens the team menu and scrolls both lists back.
    const std::vector<ViewHitRegion> team = Regions("TeamMenu");
    ASSERT_FALSE(team.empty());
    // The first TeamMenu region is the status bar's. Pressing it opens the menu the way a click
    // would.
    view->roomPage.Press(team.front());
    palvestrine::RoomPageState& state = view->roomPage.State();
    // Scrolled after the first drawing, because that one shows a new battle and starts both lists
    // at 0. The drawing that follows must leave the 20 alone.
    state.membersScroll.Wheel(20);
    state.chatScroll.Wheel(20);
    DrawPage();
    ASSERT_TRUE(state.dropdownOpen);
    ASSERT_EQ(Regions("ChooseTeam").size(), 16u);
    ASSERT_EQ(state.membersScroll.offset, 20) << "the same room keeps them";
    ASSERT_EQ(state.chatScroll.offset, 20);

    if (c.id >= 0) {
      // A copy, because the list it comes from is cleared a few lines below.
      palvestrine::BattleInfo other = window.client.lobbyState.battles.back();
      other.id = c.id;
      other.founder = c.founder;
      window.client.lobbyState.battles.clear();
      window.client.lobbyState.battles.push_back(other);
      // Id and founder are unchanged in this case, so the forgotten account is the only thing that
      // tells the two rooms apart. It has to happen before the room is entered again.
      if (c.otherAccount) window.client.room.ForgetAccount();
      window.client.room.Enter(c.id);
    } else {
      // Left: the battle's row stays selected, and the page shows it as a
      // battle the player is not in, its menu closed.
      window.client.room.Reset();
      // This drawing is the one in which the page sees the player in no room. It is needed before
      // entering 7 again, since the room afterwards has the same id and founder as before.
      DrawPage();
      EXPECT_FALSE(state.dropdownOpen);
      window.client.room.Enter(7);
    }
    DrawPage();
    EXPECT_FALSE(state.dropdownOpen);
    EXPECT_TRUE(Regions("ChooseTeam").empty());
    EXPECT_EQ(state.membersScroll.offset, 0);
    EXPECT_EQ(state.chatScroll.offset, 0);
    EXPECT_TRUE(HasText("line99")) << "the newest chat line shows";
  }
}
