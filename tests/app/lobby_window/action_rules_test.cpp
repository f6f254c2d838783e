// Every player action in every state it can meet, and the lines typed on
// after every page change the server can make: nothing is sent, joined, left
// or launched that the player did not aim at. The rows come from the
// window's own list of actions (LobbyActions::All), so a new action is in
// the table by being made, and fails it until its states are written below.
//
// Bob is logged in with Host's battle 12 (his room, when he has one) and
// carol's battle 13, which runs, selected: a stranger's row that no room
// action may take for his room. Logged out, the Login page may be asking
// about the chosen server's changed certificate or its missing TLS.
#include <SDL2/SDL_keycode.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lobby/session/server_trust.h"
#include "tests/app/lobby_window/battle_room_fixture.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/write_file.h"

using palvestrine::FocusField;
using palvestrine::LobbyTab;

namespace {

// The states an action can meet.
enum class State {
  LoggedOut,
  CertificateChanged,
  WithoutTls,
  QuestionForAnotherServer,
  QuestionWithdrawn,
  NoRoom,
  JoinAsked,
  InRoom,
  InRunningRoom,
  RejoinPending,
  Kicked,
  RoomGone,
  BattleClosed,
  OtherAccount,
};
constexpr State kStates[] = {State::LoggedOut,
                             State::CertificateChanged,
                             State::WithoutTls,
                             State::QuestionForAnotherServer,
                             State::QuestionWithdrawn,
                             State::NoRoom,
                             State::JoinAsked,
                             State::InRoom,
                             State::InRunningRoom,
                             State::RejoinPending,
                             State::Kicked,
                             State::RoomGone,
                             State::BattleClosed,
                             State::OtherAccount};

const char* StateName(State state) {
  switch (state) {
    case State::LoggedOut: return "logged out";
    case State::CertificateChanged: return "logged out, the server's certificate changed";
    case State::WithoutTls: return "logged out, the server without TLS";
    case State::QuestionForAnotherServer: return "logged out, the question asked for a server no longer chosen";
    case State::QuestionWithdrawn: return "logged out, the question withdrawn by a new connection";
    case State::NoRoom: return "no room";
    case State::JoinAsked: return "a join asked";
    case State::InRoom: return "in the room";
    case State::InRunningRoom: return "in the room, its battle running";
    case State::RejoinPending: return "a rejoin pending";
    case State::Kicked: return "kicked";
    case State::RoomGone: return "the room gone";
    case State::BattleClosed: return "the battle closed";
    case State::OtherAccount: return "another account logged in";
  }
  return "?";
}

using States = std::set<State>;
const States kAll(std::begin(kStates), std::end(kStates));
const States kLoggedOut = {State::LoggedOut, State::CertificateChanged, State::WithoutTls,
                           State::QuestionForAnotherServer, State::QuestionWithdrawn};
// Logged in with no room of his own.
const States kNoRoom = {State::NoRoom, State::Kicked, State::RoomGone, State::BattleClosed, State::OtherAccount};
const States kLoggedIn = [] {
  States s = kAll;
  for (const State out : kLoggedOut) s.erase(out);
  return s;
}();
const States kInRoom = {State::InRoom, State::InRunningRoom};

// Where each action may be used. An action missing here fails the table.
const std::map<std::string, States>& MayBeUsed() {
  static const std::map<std::string, States> rules = {
      {"Connect", kLoggedOut},
      {"Login", kLoggedOut},
      {"Register", kLoggedOut},
      // Only while its question is open, for the server chosen now.
      {"AcceptCertificate", {State::CertificateChanged}},
      {"LoginWithoutTls", {State::WithoutTls}},
      {"ConfirmCode", kAll},
      {"Logout", kAll},
      {"ServerPreset", kAll},
      {"SelectBattleRow", kAll},
      // A battle is selected wherever one is listed.
      {"JoinBattle", kLoggedIn},
      {"LeaveBattle", {State::JoinAsked, State::InRoom, State::InRunningRoom, State::RejoinPending}},
      {"HostBattle", kLoggedIn},
      {"Ready", kInRoom},
      {"Spectate", kInRoom},
      {"ToggleReady", kInRoom},
      {"PlayOrSpec", kInRoom},
      {"ChooseTeam", kInRoom},
      {"ChooseAlly", kInRoom},
      {"ChooseSide", kInRoom},
      {"PreviousSide", kInRoom},
      // Kept for the next room, sent only in one.
      {"ChooseColour", kAll},
      // Into a battle not started yet it is refused, with the reason.
      {"LaunchBattle", kInRoom},
      {"StartBattle", kInRoom},
      {"RejoinAsPlayer", {State::InRunningRoom}},
      {"RejoinAsSpectator", {State::InRunningRoom}},
      // The autohost asks for a vote in every room state.
      {"VoteYes", kInRoom},
      {"VoteNo", kInRoom},
      {"ToggleAutoLaunch", kAll},
      {"ToggleUnreadyOnGameEnd", kAll},
      {"SyncBattle", kAll},
      {"DownloadBattleMap", kAll},
      {"DownloadBattleEngine", kAll},
      {"FindBattleMap", kAll},
      {"ScanLocal", kAll},
      {"RapidRepoPreset", kAll},
      {"RefreshMirrorIndex", kAll},
      {"SelectMirrorRow", kAll},
      {"DownloadSelected", kAll},
      {"CancelDownload", kAll},
      {"UseEngine", kAll},
      {"SendChat", kAll},
      {"ConfirmPopup", kAll},
      {"RapidCleanup", kAll},
  };
  return rules;
}

// The argument a control of that action carries here.
int ArgumentOf(const std::string& action) {
  static const std::map<std::string, int> args = {{"SelectBattleRow", 13}, {"ChooseTeam", 2},   {"ChooseAlly", 2},
                                                  {"ChooseSide", 1},       {"ChooseColour", 3}, {"PlayOrSpec", 1}};
  const auto found = args.find(action);
  return found == args.end() ? 0 : found->second;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class ActionRulesTest : public BattleRoomTest {
 protected:
  ActionRulesTest() {
    const std::filesystem::path engine = home.dir.path() / "engine" / "spring";
    test::WriteFile(engine, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(engine, std::filesystem::perms::owner_all);
    palvestrine::Settings& settings = window.client.settings;
    settings.engine_executable = engine.string();
    settings.content_paths = {home.dir.path() / "data"};
    settings.working_directory = home.dir.path() / "work";
    settings.script_directory = home.dir.path() / "scripts";
    settings.server_host = "127.0.0.1";
    settings.server_port = test::UnusedLoopbackPort();
    settings.map_mirror_url = test::kNoMapMirror;
  }

  // A window like the fixture's, with the ready content.
  std::unique_ptr<PalvestrineWindow> NewWindow() {
    auto w = std::make_unique<PalvestrineWindow>();
    LikeFixtureWindow(*w);
    w->client.localContent.TakeOver(ReadyContent());
    w->client.TakeNotices();
    return w;
  }
  static void Feed(PalvestrineWindow& w, const std::vector<std::string>& lines) {
    w.Run([&] {
      for (const std::string& line : lines) w.client.HandleServerLine(line);
    });
  }
  // The server's lines as the frame's pump hands them over: a page change
  // they make holds the keys.
  static void Arrive(PalvestrineWindow& w, const std::vector<std::string>& lines) {
    w.RunUnasked([&] {
      for (const std::string& line : lines) w.client.HandleServerLine(line);
    });
  }
  static void LogIn(PalvestrineWindow& w, const std::string& name = "Bob") {
    w.client.lobbyState.connected = true;
    Feed(w, {"TASSERVER 0.38 * 8201 0", "ACCEPTED " + name, "ADDUSER Host DE 0 1 SPADS", "ADDUSER carol DE 0 2 SPADS",
             "ADDUSER alice DE 0 3 Marvolund", OpenedLine(12, "Host"),
             OpenedLine(13, "carol", "Red Rock", "Velmarch 1.4", "105.1", "Carol's game"), "CLIENTSTATUS carol 1"});
  }
  // A connection to the chosen server that the account refuses: the
  // certificate differs from the one kept, or there is no TLS.
  void Refuse(PalvestrineWindow& w, bool changed) {
    std::filesystem::remove(palvestrine::ServerTrustFilePath());
    const auto connected = [&](const std::string& fingerprint) {
      auto security = std::make_shared<palvestrine::ConnectionSecurity>();
      security->host = w.client.settings.server_host;
      security->port = w.client.settings.server_port;
      security->tls = !fingerprint.empty();
      security->fingerprint = fingerprint;
      security->withoutTlsReason = "the server answered STLS with \"FAILED\"";
      w.Run([&] { w.client.HandleConnectionEvent({palvestrine::LobbyEventKind::Connected, "", 0, security}); });
    };
    // A certificate's fingerprint: 32 pairs of the digit.
    const auto fingerprint = [](char digit) {
      std::string text(2, digit);
      for (int i = 1; i < 32; ++i) text += ':' + std::string(2, digit);
      return text;
    };
    if (changed) {
      connected(fingerprint('A'));
      w.Run([&] { w.client.HandleDisconnected("connection reset"); });
    }
    connected(changed ? fingerprint('B') : "");
    ASSERT_FALSE(w.client.lobbyState.connected);
  }
  // Bob in Host's room 12, on its page with its field focused, the autohost
  // asking for a vote.
  static void EnterRoom12(PalvestrineWindow& w, bool running) {
    LogIn(w);
    w.actions.selectBattle.Activate(12);
    w.actions.join.Activate();
    Feed(w, EnterRoomLines());
    Feed(w, {"SAIDBATTLE Host New vote: !forcestart (by alice). Say !vote y or !vote n"});
    if (running) {
      Feed(w, {"CLIENTSTATUS Host 1"});
      w.client.autohost.EndReconnectRequest(true);
    }
  }
  // The connection lost and logged in again as `name`; only carol's battle
  // is listed again yet.
  static void LoseConnection(PalvestrineWindow& w, const std::string& name = "Bob") {
    w.Run([&] { w.client.HandleDisconnected("connection reset"); });
    w.client.lobbyState.connected = true;
    Arrive(w, {"TASSERVER 0.38 * 8201 0", "ACCEPTED " + name, "ADDUSER carol DE 0 2 SPADS",
               OpenedLine(13, "carol", "Red Rock", "Velmarch 1.4", "105.1", "Carol's game"), "CLIENTSTATUS carol 1"});
  }
  // What the server does to Bob in his running room 12, as a frame's pump
  // hands it over (a page change it makes holds the keys).
  void ServerMoves(PalvestrineWindow& w, State state) {
    switch (state) {
      case State::RejoinPending: return LoseConnection(w);
      case State::Kicked: return Arrive(w, {"FORCEQUITBATTLE", "LEFTBATTLE 12 Bob"});
      case State::RoomGone:
        LoseConnection(w);
        now += palvestrine::BattleRoom::kRejoinWaitSeconds + 1;
        return w.RunUnasked([&] { w.client.PumpSessionTimers(); });
      case State::BattleClosed: return Arrive(w, {"BATTLECLOSED 12", "LEFT __battle__12 Bob"});
      case State::OtherAccount: return LoseConnection(w, "alice");
      default: return;
    }
  }

  // Brings the window into the state.
  void Bring(PalvestrineWindow& w, State state) {
    switch (state) {
      case State::LoggedOut: return;
      case State::CertificateChanged: return Refuse(w, true);
      case State::WithoutTls: return Refuse(w, false);
      case State::QuestionForAnotherServer:
        Refuse(w, true);
        w.client.account.SetServerPort(std::to_string(w.client.settings.server_port + 1));
        return;
      case State::QuestionWithdrawn:
        Refuse(w, false);
        w.actions.login.Activate();
        return;
      case State::NoRoom: return LogIn(w);
      case State::JoinAsked:
        LogIn(w);
        w.actions.selectBattle.Activate(12);
        w.actions.join.Activate();
        return;
      case State::InRoom: return EnterRoom12(w, false);
      default: EnterRoom12(w, true); return ServerMoves(w, state);
    }
  }

  // What a row may be checked against afterwards.
  struct Before {
    size_t sent = 0;
    size_t logged = 0;
    bool lastReady = false;
    bool lastSpectator = false;
  };
  static Before Take(const PalvestrineWindow& w) {
    return {w.client.connection.QueuedLines().size(), w.client.lobbyState.protocolLog.Appended(),
            w.client.settings.last_ready, w.client.settings.last_spectator};
  }
  static std::vector<std::string> SentSince(const PalvestrineWindow& w, const Before& before) {
    const std::vector<std::string> all = w.client.connection.QueuedLines();
    return {all.begin() + static_cast<long>(std::min(before.sent, all.size())), all.end()};
  }
  // The engines launched since, by their log lines.
  static std::vector<std::string> LaunchedSince(const PalvestrineWindow& w, const Before& before) {
    std::vector<std::string> launched;
    const auto& log = w.client.lobbyState.protocolLog;
    const size_t held = log.size();
    const uint64_t appended = log.Appended();
    const size_t fresh = static_cast<size_t>(std::min<uint64_t>(appended - before.logged, held));
    for (size_t i = held - fresh; i < held; ++i) {
      const std::string text(log[i].text);
      if (StartsWith(text, "launched ")) launched.push_back(text);
    }
    return launched;
  }
};

}  // namespace

// Each action, in each state: it may be used exactly where its rule says;
// where it may not, it does nothing at all; where it may, it sends only what
// names the room the player is in or the battle the player chose, and
// launches only into the room's running battle.
TEST_F(ActionRulesTest, EveryActionInEveryStateActsOnlyOnWhatThePlayerIsIn) {
  const std::vector<const Action*>& actions = window.actions.All();
  ASSERT_GT(actions.size(), 30u);
  for (const Action* listed : actions) {
    SCOPED_TRACE(listed->Name());
    const auto rule = MayBeUsed().find(listed->Name());
    ASSERT_NE(rule, MayBeUsed().end()) << "no states written for the action " << listed->Name();
    for (const State state : kStates) {
      SCOPED_TRACE(StateName(state));
      const std::unique_ptr<PalvestrineWindow> w = NewWindow();
      Bring(*w, state);
      // A stranger's running battle selected, the Room page shown and a line
      // in its field.
      if (w->client.listing.ListedBattle(13)) w->actions.selectBattle.Activate(13);
      w->ShowPage(LobbyTab::Room);
      w->chatInput = "hello";
      w->chatCaret = 5;
      const bool inRoom = kInRoom.contains(state);
      const Action& action = **std::find_if(w->actions.All().begin(), w->actions.All().end(),
                                            [&](const Action* a) { return a->Name() == listed->Name(); });
      const Before before = Take(*w);
      const bool may = action.Enabled();
      EXPECT_EQ(may, rule->second.contains(state));
      EXPECT_EQ(action.Activate(ArgumentOf(action.Name()), "Red_Rock.sd7"), may);
      const std::vector<std::string> sent = SentSince(*w, before);
      const std::vector<std::string> launched = LaunchedSince(*w, before);
      if (!may) {
        EXPECT_TRUE(sent.empty()) << testing::PrintToString(sent);
        EXPECT_TRUE(launched.empty());
      }
      for (const std::string& line : sent) {
        // The room hears the player only while the player is in it.
        if (StartsWith(line, "MYBATTLESTATUS") || StartsWith(line, "SAYBATTLE") || StartsWith(line, "SETSCRIPTTAGS")) {
          EXPECT_TRUE(inRoom) << line;
        }
        // A room is left only by Leave, or by a Join of another.
        if (StartsWith(line, "LEAVEBATTLE")) {
          EXPECT_TRUE(action.Name() == "LeaveBattle" || action.Name() == "JoinBattle") << line;
          EXPECT_TRUE(inRoom || state == State::JoinAsked) << line;
        }
        // Only a join joins, and only the battle chosen.
        if (StartsWith(line, "JOINBATTLE")) {
          EXPECT_EQ(action.Name(), "JoinBattle");
          EXPECT_TRUE(StartsWith(line, "JOINBATTLE 13 ")) << line;
        }
        if (StartsWith(line, "OPENBATTLE")) {
          EXPECT_EQ(action.Name(), "HostBattle");
        }
      }
      // The engine starts only into the room's running battle.
      for (const std::string& line : launched) {
        EXPECT_EQ(state, State::InRunningRoom) << line;
        EXPECT_NE(line.find("script-battle-12.txt"), std::string::npos) << line;
      }
      if (action.Name() == "LaunchBattle") {
        EXPECT_EQ(launched.size(), state == State::InRunningRoom ? 1u : 0u);
      }
      // A choice of the own status made with no room is not kept for the
      // next one.
      if (!inRoom) {
        EXPECT_EQ(w->client.settings.last_ready, before.lastReady);
        EXPECT_EQ(w->client.settings.last_spectator, before.lastSpectator);
      }
    }
  }
}

// The lines a player goes on typing after a page change the server made:
// the first, the second and the third, each with its Enter and the page
// keys among its letters, act on nothing, whether the field was empty or
// half typed; Escape gives the keys back, and only then does a page key act.
TEST_F(ActionRulesTest, NoLineTypedAfterAPageChangeThePlayerDidNotMakeActs) {
  struct Change {
    const char* name;
    State state;
    std::vector<std::string> lines;
  };
  const std::vector<Change> changes = {
      {"kicked", State::Kicked, {}},
      {"the room gone", State::RoomGone, {}},
      {"the battle closed", State::BattleClosed, {}},
      {"another account logged in", State::OtherAccount, {}},
      {"left by the server", State::InRunningRoom, {"LEFTBATTLE 12 Bob"}},
      {"put into carol's room", State::InRunningRoom, {"JOINBATTLE 13 hash", "JOINEDBATTLE 13 Bob"}},
  };
  const std::vector<std::string> typed = {"ok", "why j", "c l s 1 j"};
  for (const Change& change : changes) {
    for (const std::string half : {"", "half a line "}) {
      SCOPED_TRACE(std::string(change.name) + (half.empty() ? ", the field empty" : ", a line half typed"));
      const std::unique_ptr<PalvestrineWindow> w = NewWindow();
      PalvestrineWindow& p = *w;
      // In the running room, on its page, typing.
      EnterRoom12(p, true);
      ASSERT_EQ(p.activeTab, LobbyTab::Room);
      ASSERT_EQ(p.Shown().focus, FocusField::ChatInput);
      for (const char c : half) p.InsertFieldChar(c);
      // The server acts.
      if (change.lines.empty()) {
        ServerMoves(p, change.state);
      } else {
        Arrive(p, change.lines);
      }
      ASSERT_TRUE(p.KeysHeld());
      const LobbyTab page = p.activeTab;
      const Before held = Take(p);
      for (const std::string& line : typed) {
        SCOPED_TRACE(line);
        for (const char c : line) {
          p.EventKeyPressed(static_cast<unsigned char>(c), false, false, false);
          p.InsertFieldChar(c);
        }
        p.EventKeyPressed(SDLK_RETURN, false, false, false);
        EXPECT_TRUE(SentSince(p, held).empty()) << testing::PrintToString(SentSince(p, held));
        EXPECT_TRUE(LaunchedSince(p, held).empty());
        EXPECT_EQ(p.activeTab, page);
        EXPECT_TRUE(p.KeysHeld());
      }
      // Escape gives the keys back: the next `j` is the player's.
      p.EventKeyPressed(SDLK_ESCAPE, false, false, false);
      EXPECT_FALSE(p.KeysHeld());
      if (p.Shown().focus == FocusField::None && p.actions.join.Enabled()) {
        p.EventKeyPressed('j', false, false, false);
        EXPECT_FALSE(SentSince(p, held).empty()) << "the page key acts again";
      }
    }
  }
}

// A battle its host closes ends the room the player is in: the title drops
// the room, the Room page goes, its field gives up the keyboard, nothing is
// said into it, the next join leaves nothing, and a reconnect never joins
// the host's next battle of the same title by itself.
TEST_F(ActionRulesTest, ABattleItsHostClosesEndsTheRoom) {
  EnterRoom12(window, false);
  ASSERT_EQ(window.client.room.JoinedBattleId(), 12);
  const size_t notes = Notes().size();
  Arrive(window, {"BATTLECLOSED 12", "LEFT __battle__12 Bob"});
  EXPECT_EQ(window.client.room.JoinedBattleId(), -1);
  EXPECT_EQ(window.client.room.PendingBattleId(), -1);
  EXPECT_FALSE(window.client.room.RejoinPending());
  EXPECT_EQ(window.client.account.ConnectionStatusText(), "connected | logged in");
  EXPECT_EQ(window.activeTab, LobbyTab::Battles);
  EXPECT_EQ(window.Shown().focus, FocusField::None);
  ASSERT_GT(Notes().size(), notes);
  EXPECT_EQ(Notes()[notes].title, "Room closed");
  EXPECT_EQ(Notes()[notes].text, "The host closed the room \"Team game, all welcome\" (battle 12).");
  EXPECT_TRUE(window.client.lobbyState.battleMembers.empty());
  EXPECT_FALSE(window.actions.start.Enabled() || window.actions.voteYes.Enabled() || window.actions.ready.Enabled());

  // The next join leaves nothing first.
  Before before = Take(window);
  window.actions.selectBattle.Activate(13);
  window.actions.join.Activate();
  std::vector<std::string> sent = SentSince(window, before);
  ASSERT_EQ(sent.size(), 1u) << testing::PrintToString(sent);
  EXPECT_TRUE(StartsWith(sent[0], "JOINBATTLE 13 "));

  // Host opens a battle of the same title; a reconnect joins nothing.
  window.actions.leave.Activate();
  Feed(window, {OpenedLine(14, "Host")});
  window.Run([&] { window.client.HandleDisconnected("connection reset"); });
  window.client.lobbyState.connected = true;
  before = Take(window);
  Feed(window, {"TASSERVER 0.38 * 8201 0", "ACCEPTED Bob", OpenedLine(14, "Host"), "LOGININFOEND"});
  now += palvestrine::BattleRoom::kRejoinWaitSeconds + 1;
  window.RunUnasked([&] { window.client.PumpSessionTimers(); });
  for (const std::string& line : SentSince(window, before)) EXPECT_FALSE(StartsWith(line, "JOINBATTLE")) << line;
  EXPECT_EQ(window.client.room.JoinedBattleId(), -1);
}
