// The view headless: the regions its drawing records (one byte = 0.01 wide
// without a screen) and the pointer pass acting on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "tests/app/lobby_view/view_fixture.h"

using palvestrine::FocusField;
using palvestrine::LobbyTab;
using palvestrine::RegionAction;
using palvestrine::ViewAction;
using palvestrine::ViewHitRegion;
using palvestrine::ViewPointer;

namespace {

class ViewTest : public LobbyViewTest {
 protected:
  ViewTest() {
    DrawFrame();
    window.linkOpener = [this](const std::string& url, std::string&) {
      opened.push_back(url);
      return true;
    };
  }
  const ViewHitRegion* Region(std::string_view action, int arg = 0) const {
    for (const auto& r : view->hitRegions)
      if (r.action == action && r.arg == arg) return &r;
    return nullptr;
  }
  // One pass with the left (or another) button pressed at the point.
  void Press(double x, double y, int button = 0) {
    ViewPointer p;
    p.x = x;
    p.y = y;
    p.now = now;
    p.down[button] = true;
    view->ProcessPointer(p);
  }
  void PressCentre(const ViewHitRegion& r, int button = 0) { Press((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, button); }
  // The only region is `r`; a press on its centre.
  void ClickOnly(const ViewHitRegion& r) {
    view->hitRegions = {r};
    PressCentre(r);
  }

  std::vector<std::string> opened;
};

}  // namespace

// Every page speaks to the player: none shows a developer's note about the
// variables the program reads from its environment (the README names them).
TEST_F(ViewTest, NoPageTellsThePlayerADevelopersNote) {
  const char* const notes[] = {"SPRING_ENGINE", "SPRING_CONTENT_PATH", "PALVESTRINE_", "read from the environment",
                               "for now"};
  for (const LobbyTab tab : palvestrine::kLobbyTabs) {
    window.ShowPage(tab);
    std::vector<std::string> texts;
    palvestrine::view_draw::SetDrawSink([&](const palvestrine::view_draw::DrawnItem& item) {
      if (item.kind == palvestrine::view_draw::DrawnItem::kText) texts.push_back(item.text);
    });
    DrawFrame();
    palvestrine::view_draw::SetDrawSink({});
    EXPECT_FALSE(texts.empty()) << static_cast<int>(tab);
    for (const std::string& text : texts)
      for (const char* note : notes)
        EXPECT_EQ(text.find(note), std::string::npos) << static_cast<int>(tab) << ": " << text;
  }
}

TEST_F(ViewTest, LoginPageRecordsEveryFieldButtonAndTab) {
  DrawFrame();
  for (int field = 1; field <= 7; ++field) EXPECT_NE(Region("FocusField", field), nullptr) << field;
  for (std::string_view a : {"Connect", "Login", "Logout", "ScanLocal", "Register", "ConfirmCode"}) {
    EXPECT_EQ(Regions(a).size(), 1u) << std::string(a);
  }
  EXPECT_NE(Region("ServerPreset", 0), nullptr);
  EXPECT_NE(Region("ServerPreset", 1), nullptr);
  EXPECT_EQ(Regions("SelectTab").size(), 8u);
  EXPECT_EQ(Regions("HostBattle").size(), 1u) << "the side panel without a battle";
  EXPECT_TRUE(Regions("RateUp").empty()) << "no overlay outside the full-window mode";
  // The fields stack downwards in table order, the password below the user.
  EXPECT_GT(Region("FocusField", 4)->y1, Region("FocusField", 5)->y1);
  // The side panel lies right of the lobby panel.
  EXPECT_GT(Regions("HostBattle")[0].x1, Region("ConfirmCode")->x2);
}

TEST_F(ViewTest, NarrowLoginPageKeepsPresetsInside) {
  view->hitRegions.clear();
  const double left = 0.0, right = 0.6;  // narrower than 0.648
  view->loginPage.Draw(left, 0.9, right, -0.9);
  for (int preset : {0, 1}) {
    const ViewHitRegion* r = Region("ServerPreset", preset);
    ASSERT_NE(r, nullptr);
    EXPECT_DOUBLE_EQ(r->x1, left + 0.39);
    EXPECT_LE(r->x2, right);
  }
}

TEST_F(ViewTest, RoomTabGivesTheLobbyPanelTheWholeWidthAndAShorterTabBar) {
  window.activeTab = LobbyTab::Room;
  DrawFrame();
  EXPECT_TRUE(Regions("HostBattle").empty());
  for (const auto& tab : Regions("SelectTab")) EXPECT_LT(tab.x1, 0.5) << "left of the room's right column";
}

TEST_F(ViewTest, TabLabelsFromSettingsAndLimit) {
  window.client.settings.lobby_top_buttons = {"A", "", "C", "D", "E", "F", "G", "H", "I", "J"};
  DrawFrame();
  const auto tabs = Regions("SelectTab");
  ASSERT_EQ(tabs.size(), 8u) << "never more than eight";
  // "A" is shorter than "Login": both tabs are at the minimum width of 92 px.
  EXPECT_NEAR(tabs[0].x2 - tabs[0].x1, 92 * 2.0 / 1280, 1e-12);
  // An empty entry keeps the default label: "Log" is also at the minimum.
  EXPECT_NEAR(tabs[1].x2 - tabs[1].x1, 92 * 2.0 / 1280, 1e-12);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(tabs[i].arg, i);
  // A narrow bar keeps every tab: the margins shrink alike, to the limit.
  view->hitRegions.clear();
  view->DrawTabBar(0.0, 0.5, 0.31);
  const auto narrow = Regions("SelectTab");
  ASSERT_EQ(narrow.size(), 8u);
  EXPECT_NEAR(narrow.back().x2, 0.31, 1e-9);
  EXPECT_NEAR(narrow[0].x2 - narrow[0].x1, narrow[2].x2 - narrow[2].x1, 1e-9) << "A and C alike";
  EXPECT_GT(narrow[1].x2 - narrow[1].x1, view->controls.TextWidth("Log", 14) + 10 * 2.0 / 1280 - 1e-9);
  // Narrower than the captions with their least margins: the tabs that
  // start left of the limit, the last one passing it.
  view->hitRegions.clear();
  view->DrawTabBar(0.0, 0.5, 0.1);
  const auto few = Regions("SelectTab");
  EXPECT_LT(few.size(), 8u);
  EXPECT_GT(few.back().x2, 0.1);
}

TEST_F(ViewTest, ChoiceSplitsIntoEqualSegmentsEndingAtTheRightEdge) {
  view->hitRegions.clear();
  view->controls.AddChoice({"a", "b", "c"}, 1, 0.1, 0.5, 0.4, 0.45, window.actions.playOrSpec);
  const auto segments = Regions("PlayOrSpec");
  ASSERT_EQ(segments.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(segments[i].arg, i);
  EXPECT_EQ(segments[2].x2, 0.4);
  EXPECT_DOUBLE_EQ(segments[1].x1, segments[0].x2);
}

TEST_F(ViewTest, ClickActionsWithTheirEffects) {
  struct Case {
    ViewHitRegion region;
    std::function<bool()> effect;
  };
  const ViewHitRegion box{-0.2, 0.2, 0.2, -0.2, ViewAction::None, 0, {}};
  auto with = [&](RegionAction a, int arg = 0, std::string text = {}) {
    ViewHitRegion r = box;
    r.action = a;
    r.arg = arg;
    r.text = std::move(text);
    return r;
  };
  // Logged in already, so the account commands answer without a connection.
  window.client.lobbyState.loggedIn = true;
  window.client.lobbyState.loginName = "bob";
  window.client.lobbyState.connected = true;  // the battle commands need the connection too
  // In room 7, whose own status the player chooses.
  window.client.room.Enter(7);
  const std::vector<Case> cases = {
      {with(ViewAction::SelectTab, 6), [&] { return window.activeTab == LobbyTab::Downloads; }},
      {with(ViewAction::SelectTab, 99), [&] { return window.activeTab == LobbyTab::Settings; }},
      {with(ViewAction::FocusField, 4),
       [&] {
         return window.Shown().focus == FocusField::Username && view->focused && window.activeTab == LobbyTab::Login;
       }},
      // Logged in: Login may not be used, and its press runs nothing.
      {with(window.actions.login), [&] { return !LoggedLine("login ignored: already logged in as bob"); }},
      {with(ViewAction::ToggleChatList), [&] { return !view->chatPage.State().listCollapsed; }},
      {with(ViewAction::ToggleSynced), [&] { return view->battleListPage.State().syncedOnly; }},
      {with(ViewAction::ToggleJoinable), [&] { return view->battleListPage.State().joinableOnly; }},
      {with(ViewAction::CycleBattleSort), [&] { return view->battleListPage.State().sortMode == 1; }},
      {with(ViewAction::ToggleMissing),
       [&] { return view->downloadsPage.State().missingOnly && view->downloadsPage.State().list.offset == 0; }},
      {with(window.actions.selectBattle, 7),
       [&] { return window.activeTab == LobbyTab::Battles && view->battleListPage.State().lastRowClick == 7; }},
      {with(ViewAction::SideMenu),
       [&] {
         return view->roomPage.State().dropdownOpen && view->roomPage.State().dropdownMenu == ViewAction::SideMenu;
       }},
      {with(ViewAction::ColourMenu),
       [&] { return view->roomPage.State().dropdownOpen && view->roomPage.State().dropdown.right == box.x1 + 0.16; }},
      {with(ViewAction::OpenUrl, 0, "https://example.com/x"),
       [&] { return window.popupOpen && window.popupLink == "https://example.com/x" && opened.empty(); }},
      {with(window.actions.rapidCleanup), [&] { return window.popupOpen && window.popupConfirm; }},
      {with(window.actions.chooseColour, 3),
       [&] { return window.client.room.LocalColour() == 0x43A047 && !view->roomPage.State().dropdownOpen; }},
      {with(window.actions.playOrSpec, 1),
       [&] { return window.client.room.LocalSpectator() && window.client.settings.last_spectator; }},
      // No battle listed, none selected: Join may not be used.
      {with(window.actions.join),
       [&] {
         return !LoggedLine("no selected battle to join") && !LoggedLine("leaving current battle before joining 7");
       }},
      {with(window.actions.host), [&] { return Sent().back().rfind("OPENBATTLE ", 0) == 0; }},
  };
  for (const Case& c : cases) {
    window.CloseModalPopup();
    window.activeTab = LobbyTab::Login;
    view->roomPage.State().dropdownOpen = false;
    view->downloadsPage.State().list.offset = 3;
    ClickOnly(c.region);
    EXPECT_TRUE(c.effect()) << c.region.action.Name() << " arg " << c.region.arg;
  }
}

TEST_F(ViewTest, ASecondClickOnABattleRowJoinsThatBattleAndNoOther) {
  LogIn("Bob");
  auto openedLine = [](int id, const std::string& founder) {
    return "BATTLEOPENED " + std::to_string(id) + " 0 0 " + founder +
           " 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\tt\tVelmarch 1.4";
  };
  Feed({openedLine(7, "a"), openedLine(8, "b")});
  auto row = [&](int arg) {
    ViewHitRegion r{-0.5, 0.2, 0.5, 0.15, window.actions.selectBattle, arg, {}};
    return r;
  };
  auto joins = [&] {
    std::vector<std::string> lines;
    for (const std::string& line : SentSinceLogin())
      if (line.rfind("JOINBATTLE", 0) == 0) lines.push_back(line);
    return lines;
  };
  ClickOnly(row(8));
  EXPECT_EQ(window.client.battleList.SelectedId(), 8);
  // Battle 8 closes and another battle takes its row before the second click.
  Feed({"BATTLECLOSED 8", openedLine(9, "c")});
  now += 0.2;
  ClickOnly(row(8));
  EXPECT_TRUE(joins().empty());
  EXPECT_EQ(window.client.battleList.SelectedId(), -1);
  EXPECT_EQ(window.client.room.PendingBattleId(), -1);

  // A real double click joins once; a third click starts a new pair.
  now += 1.0;
  ClickOnly(row(9));
  now += 0.3;
  ClickOnly(row(9));
  EXPECT_EQ(window.activeTab, LobbyTab::Room);
  now += 0.1;
  ClickOnly(row(9));
  EXPECT_EQ(joins(), std::vector<std::string>{"JOINBATTLE 9 * " + window.client.settings.last_script_password});
  EXPECT_EQ(window.client.room.PendingBattleId(), 9);
}

TEST_F(ViewTest, PopupLetsOnlyItsOwnButtonsAct) {
  window.RequestOpenLink("https://example.com/page");
  ASSERT_TRUE(window.popupOpen);
  DrawFrame();
  ASSERT_NE(Region("ConfirmPopup"), nullptr) << "a short address is shown whole";
  // A tab under the dim layer does nothing.
  const ViewHitRegion tab = *Region("SelectTab", 1);
  PressCentre(tab);
  EXPECT_EQ(window.activeTab, LobbyTab::Login);
  EXPECT_TRUE(window.popupOpen);
  PressCentre(*Region("ConfirmPopup"));
  EXPECT_FALSE(window.popupOpen);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://example.com/page") << "the whole address, as one argument";
  EXPECT_TRUE(LoggedLine("opened URL https://example.com/page"));
}

// The popup that follows a sync offers its cancel, and the page's own cancel
// beside it acts too. The cancelled sync ends the popup as cancelled, with no
// failure said.
TEST_F(ViewTest, TheSyncPopupCancelsTheRunningDownload) {
  HoldDownloadManager();
  window.activeTab = LobbyTab::Sync;
  window.popupOpen = true;
  window.popupSync = true;
  window.popupTitle = "Battle sync in progress";
  DrawFrame();
  const std::vector<ViewHitRegion> cancels = Regions("CancelDownload");
  ASSERT_EQ(cancels.size(), 2u) << "the page's and the popup's";
  PressCentre(cancels.front());
  EXPECT_TRUE(window.client.contentDownloads.Manager().Cancelling()) << "the page's, beside the popup";
  EXPECT_TRUE(LoggedLine("cancelling battle sync: battle 99"));
  ASSERT_TRUE(PumpUntil(window, [&] { return !window.popupSync; }));
  EXPECT_TRUE(window.popupOpen);
  EXPECT_EQ(window.popupTitle, "Battle sync cancelled");
  EXPECT_EQ(window.Shown().popupSyncEnd, palvestrine::Cancelled);
  EXPECT_EQ(window.popupText, "sync cancelled");
  for (const auto& note : Notes()) EXPECT_NE(note.title, "Sync failed");
  DrawFrame();
  EXPECT_TRUE(Regions("CancelDownload").empty());
}

TEST_F(ViewTest, PopupNoClosesWithoutOpening) {
  window.RequestOpenLink("https://example.com/page");
  DrawFrame();
  PressCentre(*Region("ClosePopup"));
  EXPECT_FALSE(window.popupOpen);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(window.popupLink.empty());
}

TEST_F(ViewTest, UnsafeLinksNeverReachThePopupOrTheSystem) {
  for (const std::string url :
       {"file:///etc/passwd", "https://x/\"a", "https://x/'a", "https://x/\x1b[2J", "javascript:alert(1)"}) {
    ClickOnly({-0.2, 0.2, 0.2, -0.2, ViewAction::OpenUrl, 0, url});
    EXPECT_FALSE(window.popupOpen) << url;
  }
  // Even a confirmation armed by other means re-checks the address.
  window.popupOpen = window.popupConfirm = true;
  window.popupLink = "file:///etc/passwd";
  window.ConfirmModalDialog();
  EXPECT_TRUE(opened.empty());
}

TEST_F(ViewTest, AddressTooLongToShowWholeGetsNoYes) {
  window.RequestOpenLink("https://example.com/" + std::string(20000, 'a'));
  ASSERT_TRUE(window.popupOpen);
  DrawFrame();
  EXPECT_FALSE(view->popup.linkShownWhole);
  EXPECT_EQ(Region("ConfirmPopup"), nullptr);
  EXPECT_NE(Region("ClosePopup"), nullptr);
  // A 2 KB address fits the popup at this size and can be confirmed.
  window.CloseModalPopup();
  window.RequestOpenLink("https://example.com/" + std::string(2028, 'a'));
  DrawFrame();
  EXPECT_TRUE(view->popup.linkShownWhole);
  EXPECT_NE(Region("ConfirmPopup"), nullptr);
}

TEST_F(ViewTest, SelectionAcrossLinesCopiesThePartsJoinedByLineBreaks) {
  view->selection.State().lines = {
      {0, -1, 0.9, 1, 0.8, -1.0, "line zero"},
      {1, -1, 0.8, 1, 0.7, -1.0, "first line"},
      {2, -1, 0.7, 1, 0.6, -1.0, "second line"},
      {3, -1, 0.6, 1, 0.5, -1.0, "third line"},
  };
  view->selection.BeginSelection(3, 5);
  view->selection.ExtendSelection(1, 2);
  EXPECT_EQ(view->selection.SelectedText(), "rst line\nsecond line\nthird");
  EXPECT_TRUE(view->selection.IsLineSelected(2));
  EXPECT_FALSE(view->selection.IsLineSelected(0));
  view->selection.BeginSelection(2, 4);
  EXPECT_EQ(view->selection.SelectedText(), "") << "a press without movement selects nothing";
  EXPECT_FALSE(view->CopySelection());
  // A column is the nearest character boundary under the pointer (0.01 per byte here).
  EXPECT_EQ(view->selection.ColumnAt(1, -1.0 + 0.034), 3);
  EXPECT_EQ(view->selection.ColumnAt(1, 5.0), 10);
  EXPECT_EQ(view->selection.LineAt(0.0, 0.75), 1);
  EXPECT_EQ(view->selection.LineAt(0.0, 0.95), -1);
}

TEST_F(ViewTest, SelectionNeverSplitsACharacter) {
  view->selection.State().lines = {{0, -1, 0.9, 1, 0.8, -1.0, "a\xc3\xa9z"}};
  view->selection.BeginSelection(0, 0);
  view->selection.ExtendSelection(0, 2);  // inside the two-byte letter
  EXPECT_EQ(view->selection.SelectedText(), "a\xc3\xa9");
}

TEST_F(ViewTest, SecondaryPressOnALineOpensTheCopyMenuThere) {
  window.activeTab = LobbyTab::Chat;
  view->chatPage.State().messagesScroll.wheelArea = {-1, 1, 1, 0};
  view->selection.State().lines = {{0, -1, 0.9, 1, 0.8, -1.0, "hello"}};
  view->hitRegions.clear();
  Press(-0.97, 0.85, 2);
  EXPECT_TRUE(view->selection.State().copyMenuOpen);
  EXPECT_EQ(view->selection.State().anchorLine, 0);
  EXPECT_TRUE(view->selection.State().copyMenuLink.empty());
  view->selection.DrawCopyMenu();
  EXPECT_NE(Region("CopySelection"), nullptr);
  EXPECT_EQ(Region("CopyText"), nullptr) << "no link, no Copy Link";
  // A left press elsewhere in the text area closes it and clears the selection.
  Press(0.5, 0.2);
  EXPECT_FALSE(view->selection.State().copyMenuOpen);
  EXPECT_EQ(view->selection.State().anchorLine, -1);
}

TEST_F(ViewTest, ColumnDragKeepsTheMinimumAndTheSum) {
  window.activeTab = LobbyTab::Battles;
  view->battleListPage.State().table.left = -0.5;
  view->battleListPage.State().table.right = 0.5;
  view->battleListPage.State().header = {-0.5, 0.6, 0.5, 0.55};
  double x = view->battleListPage.State().table.left;
  for (int i = 0; i < 6; ++i) {
    x += view->battleListPage.State().columnFractions[i];
    view->battleListPage.State().columnDividers[i] = x;
  }
  const double sum = std::accumulate(std::begin(view->battleListPage.State().columnFractions),
                                     std::end(view->battleListPage.State().columnFractions), 0.0);
  Press(view->battleListPage.State().columnDividers[2] + 0.005, 0.57);
  ASSERT_TRUE(view->battleListPage.State().columnDragActive);
  ASSERT_EQ(view->battleListPage.State().columnDragIndex, 2);
  for (const double to : {-0.99, 0.99, 0.0}) {
    ViewPointer held;
    held.x = to;
    held.y = 0.57;
    held.down[0] = held.wasDown[0] = true;
    view->ProcessPointer(held);
    EXPECT_GE(view->battleListPage.State().columnFractions[2], 0.045 - 1e-12);
    EXPECT_GE(view->battleListPage.State().columnFractions[3], 0.045 - 1e-12);
    EXPECT_NEAR(std::accumulate(std::begin(view->battleListPage.State().columnFractions),
                                std::end(view->battleListPage.State().columnFractions), 0.0),
                sum, 1e-12);
  }
  ViewPointer released;
  released.x = 0.0;
  released.y = 0.57;
  released.wasDown[0] = true;
  view->ProcessPointer(released);
  EXPECT_FALSE(view->battleListPage.State().columnDragActive);
}

TEST_F(ViewTest, WheelScrollsTheListUnderThePointerOnTheChatPage) {
  window.activeTab = LobbyTab::Chat;
  view->chatPage.State().channelsScroll = {};
  view->chatPage.State().channelsScroll.wheelArea = {-1, 1, -0.5, -1};
  view->chatPage.State().channelsScroll.maxOffset = 10;
  view->chatPage.State().channelsScroll.offset = 6;
  view->chatPage.State().messagesScroll.maxOffset = 20;
  view->hitRegions.clear();
  Press(-0.8, 0.0, 3);  // wheel up over the channel list: towards the first rows
  EXPECT_EQ(view->chatPage.State().channelsScroll.offset, 2);
  Press(0.3, 0.0, 3);  // elsewhere: the messages, towards older lines
  EXPECT_EQ(view->chatPage.State().messagesScroll.offset, 3);
  Press(0.3, 0.0, 4);
  EXPECT_EQ(view->chatPage.State().messagesScroll.offset, 0);
}

TEST_F(ViewTest, RightPressOnTheSideButtonNeverOpensTheDropdown) {
  ClickOnly({-0.2, 0.2, 0.2, -0.2, ViewAction::SideMenu, 0, {}});
  ASSERT_TRUE(view->roomPage.State().dropdownOpen);
  view->roomPage.State().dropdownOpen = false;
  Press(0.0, 0.0, 2);
  EXPECT_FALSE(view->roomPage.State().dropdownOpen);
}

TEST_F(ViewTest, TypedTextGoesToTheFocusedField) {
  EXPECT_FALSE(view->EventTextInput('x')) << "no field focused";
  window.SetFocusField(FocusField::Email);
  EXPECT_TRUE(view->EventTextInput('x'));
  EXPECT_EQ(window.client.settings.registration_email, "x");
}

TEST_F(ViewTest, PointerOutsideTheViewDoesNothing) {
  view->Draw(-0.5, 0.5, 0.5, -0.5, 0.0, 0.0);
  const ViewHitRegion tab = *Region("SelectTab", 1);
  view->hitRegions.push_back({0.6, 0.9, 0.9, 0.6, ViewAction::SelectTab, 2, {}});
  Press(0.7, 0.7);
  EXPECT_EQ(window.activeTab, LobbyTab::Login);
  PressCentre(tab);
  EXPECT_EQ(window.activeTab, LobbyTab::Log);
}

TEST_F(ViewTest, SidePanelWithABattleRecordsItsCommandsAndTheMapBox) {
  palvestrine::BattleInfo battle;
  battle.id = 5;
  battle.title = "";
  battle.mapName = "Some Map";
  window.client.battleList.Assign({battle});
  window.client.battleList.selected = 0;
  DrawFrame();
  // A battle that is not the player's room: Join, Sync and Host, none of
  // the room's actions (they would act on another room, or on none). Host
  // too: a listed battle is always selected, and hosting stays reachable
  // below the battle's commands.
  for (std::string_view a : {"JoinBattle", "SyncBattle", "HostBattle"}) EXPECT_EQ(Regions(a).size(), 1u) << a;
  for (std::string_view a : {"LeaveBattle", "LaunchBattle", "Ready", "Spectate"}) EXPECT_TRUE(Regions(a).empty()) << a;
  ASSERT_EQ(Regions("HostBattle").size(), 1u);
  EXPECT_LT(Regions("HostBattle")[0].y1, Regions("JoinBattle")[0].y2) << "below the battle's row";
  // The player's room: its actions, and no Join.
  window.client.room.SetPendingBattleId(5);
  DrawFrame();
  for (std::string_view a : {"LeaveBattle", "LaunchBattle", "Ready", "Spectate", "SyncBattle", "HostBattle"})
    EXPECT_EQ(Regions(a).size(), 1u) << a;
  EXPECT_TRUE(Regions("JoinBattle").empty());
  EXPECT_LT(Regions("HostBattle")[0].y1, Regions("Ready")[0].y2) << "below the second row";
  window.client.room.SetPendingBattleId(-1);
  DrawFrame();
  EXPECT_LT(view->mapBox.State().rect.top, 1.0);
  EXPECT_GT(view->mapBox.State().rect.top, view->mapBox.State().rect.bottom) << "a box below the battle's texts";
  EXPECT_FALSE(view->mapBox.State().hovered);
  // Without a loaded preview a press in the box is an ordinary press.
  Press((view->mapBox.State().rect.left + view->mapBox.State().rect.right) / 2,
        (view->mapBox.State().rect.top + view->mapBox.State().rect.bottom) / 2);
  EXPECT_FALSE(view->mapBox.State().map.Camera().orbiting);
  window.client.battleList.selected = -1;
  DrawFrame();
  EXPECT_EQ(view->mapBox.State().rect.top, 0.0) << "no battle: no box";
}

TEST(TeamSizeText, PlayersPerAllyInOrder) {
  using palvestrine::BattleMember;
  int serial = 0;
  auto member = [&serial](int ally, bool spectator) {
    BattleMember m;
    m.name = "player" + std::to_string(serial++);
    m.ally = ally;
    m.spectator = spectator;
    return m;
  };
  EXPECT_EQ(palvestrine::TeamSizeText({}), "0");
  EXPECT_EQ(palvestrine::TeamSizeText({member(0, true), member(1, true)}), "0") << "spectators only";
  EXPECT_EQ(palvestrine::TeamSizeText({member(1, false), member(0, false), member(1, false)}), "1v2");
  EXPECT_EQ(palvestrine::TeamSizeText({member(-1, false), member(2, false)}), "1") << "no ally team: not counted";
  EXPECT_EQ(palvestrine::TeamSizeText({member(0, false), member(0, false), member(0, false), member(1, false),
                                       member(1, false), member(2, false)}),
            "3v2v1");
}

TEST_F(ViewTest, TheAgreementOnTheLoginPageScrollsWithTheWheel) {
  window.activeTab = LobbyTab::Login;
  // The server's terms, line by line.
  for (int i = 0; i < 80; ++i)
    window.client.HandleServerLine("AGREEMENT Paragraph " + std::to_string(i) +
                                   " of the terms, long enough to wrap once.");
  window.client.HandleServerLine("AGREEMENTEND");
  ASSERT_EQ(window.client.account.AgreementLines().size(), 80u);
  view->hitRegions.clear();
  view->loginPage.Draw(-0.6, 0.9, 0.6, -0.9);
  const int maxOffset = view->loginPage.State().agreement.maxOffset;
  ASSERT_GT(maxOffset, 40) << "more rows than fit";
  EXPECT_EQ(view->loginPage.State().agreement.offset, 0);
  // The wheel over the text moves it; elsewhere it does not.
  const double y =
      (view->loginPage.State().agreement.wheelArea.top + view->loginPage.State().agreement.wheelArea.bottom) / 2;
  Press(0.0, y, 4);
  EXPECT_EQ(view->loginPage.State().agreement.offset, 3);
  Press(0.0, 0.95, 4);
  EXPECT_EQ(view->loginPage.State().agreement.offset, 3);
  Press(0.0, y, 3);
  Press(0.0, y, 3);
  EXPECT_EQ(view->loginPage.State().agreement.offset, 0);

  // A short agreement fits: nothing to scroll.
  window.client.HandleServerLine("AGREEMENT Be nice.");
  window.client.HandleServerLine("AGREEMENTEND");
  ASSERT_EQ(window.client.account.AgreementText(), "Be nice.");
  view->loginPage.Draw(-0.6, 0.9, 0.6, -0.9);
  EXPECT_EQ(view->loginPage.State().agreement.maxOffset, 0);
}

// The Log page scrolls back with the wheel and its bar; scrolled back, it
// stays on its entries while new ones arrive; at the newest end it follows.
TEST_F(ViewTest, TheLogScrollsBackAndStaysWhereThePlayerLeftIt) {
  window.activeTab = LobbyTab::Log;
  for (int i = 0; i < 300; ++i) window.client.AppendLog("entry " + std::to_string(i), false);
  view->hitRegions.clear();
  view->logPage.Draw(-0.9, 0.8, 0.5, -0.9);
  palvestrine::ViewScrollList& log = view->logPage.State().scroll;
  const int maxOffset = log.maxOffset;
  ASSERT_GT(maxOffset, 200) << "more entries than rows";
  EXPECT_EQ(log.offset, 0);
  EXPECT_NEAR(log.thumbBottom, log.track.bottom, 1e-12) << "the newest end";

  const double y = (log.wheelArea.top + log.wheelArea.bottom) / 2;
  Press(0.0, y, 3);
  EXPECT_EQ(log.offset, 3) << "the wheel up goes back";
  for (int i = 0; i < 5; ++i) window.client.AppendLog("late " + std::to_string(i), false);
  view->logPage.Draw(-0.9, 0.8, 0.5, -0.9);
  EXPECT_EQ(log.offset, 8) << "the same entries stay shown";
  EXPECT_EQ(log.maxOffset, maxOffset + 5);

  // A press at the bar's top shows the oldest entries.
  Press((log.track.left + log.track.right) / 2, log.track.top - 1e-4, 0);
  EXPECT_EQ(log.offset, log.maxOffset);
  Press(0.0, y, 4);
  EXPECT_EQ(log.offset, log.maxOffset - 3);

  // At the newest end new entries show at once.
  log.offset = 0;
  window.client.AppendLog("newest", false);
  view->logPage.Draw(-0.9, 0.8, 0.5, -0.9);
  EXPECT_EQ(log.offset, 0);
}
