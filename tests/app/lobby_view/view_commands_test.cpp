// The view drawn over a client and a window state it may only read, sending
// what the player does through the commands alone: driven here by a fake that
// records the commands, with no window behind it.

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/lobby_actions.h"
#include "lobby/client/lobby_client.h"

using namespace palvestrine;

// The view's reach: nothing but a const model and const window state.
static_assert(std::is_same_v<decltype(PalvestrineView::client), const LobbyClient&>);
static_assert(std::is_same_v<decltype(PalvestrineView::windowShown), const LobbyWindowShown&>);

namespace {

// Every command interface at once, each command recorded in one list.
class RecordingCommands : public LobbyWindowCommands, public ContentCommands {
 public:
  std::vector<std::string> sent;
  LobbyClient client;
  LobbyTab page = LobbyTab::Login;
  FocusField focus = FocusField::None;
  std::string chatInput, mapSearch, passwordInput, serverAddressInput, title, popupTitle, popupText, popupLink;
  int chatCaret = 0;
  int popupSyncEnd = Idle;
  bool fullWindow = false, popupOpen = false, popupConfirm = false, popupSync = false, popupSucceeded = false,
       popupUnverifiedEngine = false;
  LobbyWindowShown shown{
      page,      focus,     chatInput,    chatCaret, mapSearch,    passwordInput,  serverAddressInput,    fullWindow,
      title,     popupOpen, popupConfirm, popupSync, popupSyncEnd, popupSucceeded, popupUnverifiedEngine, popupTitle,
      popupText, popupLink};

  const LobbyClient& Model() const override { return client; }
  const LobbyWindowShown& Shown() const override { return shown; }
  double Now() const override { return 0.0; }
  LobbyFrame FrameContext() const override { return {}; }
  const GLTextInput* EditorOf(FocusField) const override { return nullptr; }
  bool IsPrivateMessageFlashActive() const override { return false; }

  void ShowPage(LobbyTab shownPage) override {
    sent.push_back("ShowPage " + std::to_string(static_cast<int>(shownPage)));
  }
  void SetFocusField(FocusField field) override {
    sent.push_back("SetFocusField " + std::to_string(static_cast<int>(field)));
  }
  bool InsertFieldChar(char c) override {
    sent.push_back(std::string("InsertFieldChar ") + c);
    return true;
  }
  void SelectChatTarget(const std::string& target) override { sent.push_back("SelectChatTarget " + target); }
  void RequestOpenLink(const std::string& url) override { sent.push_back("RequestOpenLink " + url); }
  void CloseModalPopup() override { sent.push_back("CloseModalPopup"); }
  void StepFrameRate(float) override { sent.push_back("StepFrameRate"); }
  void PointerPressed() override {}
  void NoteMapRefusal(const std::string& archive) override { sent.push_back("NoteMapRefusal " + archive); }

  // The player's actions, each run on the client through the runner.
  ClientCommandRunner run{client, [this] { sent.push_back("client command"); }, [] {}};
  LobbyActions actions{run,
                       client,
                       {[this] { sent.push_back("SendChatLine"); }, [this] { sent.push_back("ConfirmModalDialog"); },
                        [this] { sent.push_back("RequestRapidCleanup"); }}};
};

class ViewCommandsTest : public ::testing::Test {
 protected:
  void DrawFrame() { view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0); }
  const ViewHitRegion* Region(std::string_view action, int arg) const {
    for (const auto& r : view.hitRegions)
      if (r.action == action && r.arg == arg) return &r;
    return nullptr;
  }
  void Click(const ViewHitRegion& r) {
    ViewPointer p;
    p.x = (r.x1 + r.x2) / 2;
    p.y = (r.y1 + r.y2) / 2;
    p.down[0] = true;
    view.ProcessPointer(p);
  }

  RecordingCommands commands;
  PalvestrineView view{ViewCommands{commands, commands, commands.actions}, 52000};
};

TEST_F(ViewCommandsTest, EachPressIsOneCommandOfTheWindow) {
  struct Case {
    LobbyTab page;
    std::string_view action;
    int arg;
    std::string command;
  };
  const std::vector<Case> cases = {
      {LobbyTab::Login, "FocusField", 4, "SetFocusField 4"},
      {LobbyTab::Login, "SelectTab", 2, "ShowPage 2"},
      // The window's own actions run the window's calls.
      {LobbyTab::Chat, "SendChat", 0, "SendChatLine"},
  };
  for (const Case& c : cases) {
    commands.page = c.page;
    commands.sent.clear();
    DrawFrame();
    const ViewHitRegion* region = Region(c.action, c.arg);
    ASSERT_NE(region, nullptr) << c.command;
    Click(*region);
    EXPECT_EQ(commands.sent, std::vector<std::string>{c.command});
  }
}

TEST_F(ViewCommandsTest, AnActionsControlHoldsTheWindowsActionAndRunsItOnTheClient) {
  const struct {
    std::string_view name;
    int arg;
    const Action& action;
  } cases[] = {{"Connect", 0, commands.actions.connect},     {"Login", 0, commands.actions.login},
               {"Register", 0, commands.actions.register_},  {"ServerPreset", 1, commands.actions.serverPreset},
               {"ScanLocal", 0, commands.actions.scanLocal}, {"HostBattle", 0, commands.actions.host}};
  commands.page = LobbyTab::Login;
  DrawFrame();
  for (const auto& c : cases) {
    const ViewHitRegion* region = Region(c.name, c.arg);
    ASSERT_NE(region, nullptr) << c.name;
    EXPECT_TRUE(region->action == c.action) << c.name;
  }
  // A press runs through the window's runner: a scan (no connection, no
  // files) is queued on the client.
  Click(*Region("ScanLocal", 0));
  EXPECT_EQ(commands.sent, std::vector<std::string>{"client command"});
  // Hosting while logged out may not be used: its press runs nothing.
  commands.sent.clear();
  Click(*Region("HostBattle", 0));
  EXPECT_TRUE(commands.sent.empty());
}

TEST_F(ViewCommandsTest, TheViewDrawsWhatTheModelAndTheWindowStateSay) {
  // The view shows the page the window state names, and its popup.
  commands.page = LobbyTab::Log;
  DrawFrame();
  EXPECT_EQ(Region("Connect", 0), nullptr) << "not the Login page";
  commands.popupOpen = true;
  commands.popupTitle = "Heads up";
  DrawFrame();
  const ViewHitRegion* close = Region("ClosePopup", 0);
  ASSERT_NE(close, nullptr);
  Click(*close);
  EXPECT_EQ(commands.sent, std::vector<std::string>{"CloseModalPopup"});
  EXPECT_TRUE(commands.popupOpen) << "the view only asked; the window closes it";
}

}  // namespace
