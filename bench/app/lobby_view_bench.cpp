// CPU time of one frame of the lobby view at 1600x900, Login page and Log page
// with 10,000 log lines; Room page of a joined battle with 100 members and
// 5,000 battle chat lines; Chat page with 10,000 messages in its channel and
// 2,000 users online (as it stands, and with a new message before each frame).
//
// Layout/*: the view's own code alone: the whole frame is laid out and its
//   regions recorded against a 1600x900 screen without a renderer (no GL).
// Draw/*: the same frame through the real renderer and font (needs a display:
//   run under xvfb-run). The time is this thread's CPU time for the view's
//   Draw, which includes the GL driver's work on this thread but not the
//   rasteriser: glFinish runs outside the timed part.
//
//   cmake --build build/bench --target lobby_view_bench
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/lobby_view_bench

#include <functional>
#include <memory>
#include <string>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "bench/app/view_bench_core.h"
#include "bench/support/lobby_scene.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
// A core with a 1600x900 screen (and, with a display, the renderer and font),
// a lobby window with 10,000 log lines and its view.
struct Scene {
  bench::ViewBenchCore base{"marvolund-view-bench", kWidth, kHeight};
  std::unique_ptr<PalvestrineWindow> window;
  PalvestrineView* view = nullptr;

  Scene() {
    window = std::make_unique<PalvestrineWindow>(1);
    base.Wire(*window);
    window->fullWindow = true;
    bench::FillLog(*window);
    view = AttachLobbyView(*window);
    window->view = view;
  }
};

Scene& GetScene() {
  static Scene* scene = new Scene();
  return *scene;
}

// What happens to the room chat before every frame (outside the timed part).
enum class RoomChat { kSteady, kNewLine, kRewrap };

// `beforeFrame` runs before each frame, outside the timed part.
void RunPage(benchmark::State& state, bool renderer, palvestrine::LobbyTab tab,
             const std::function<void()>& beforeFrame = {}) {
  Scene& scene = GetScene();
  scene.window->activeTab = tab;
  scene.base.TimeFrames(state, *scene.view, renderer, beforeFrame);
}

void BM_Layout_Login(benchmark::State& state) { RunPage(state, false, palvestrine::LobbyTab::Login); }
void BM_Layout_Log10k(benchmark::State& state) { RunPage(state, false, palvestrine::LobbyTab::Log); }
void BM_Draw_Login(benchmark::State& state) { RunPage(state, true, palvestrine::LobbyTab::Login); }
void BM_Draw_Log10k(benchmark::State& state) { RunPage(state, true, palvestrine::LobbyTab::Log); }

BENCHMARK(BM_Layout_Login)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layout_Log10k)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw_Login)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw_Log10k)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The Battles page with 5,000 battles sorted by host: a steady list (the
// kept order comes from the view's cache), and a list where one battle
// changes before every frame (the order is worked out again each frame, as
// during a busy server's updates).
void RunBattles(benchmark::State& state, bool renderer, bool changing) {
  Scene& scene = GetScene();
  bench::FillBattles(*scene.window);
  PalvestrineWindow& window = *scene.window;
  size_t next = 0;
  auto changeOne = [&] {
    palvestrine::BattleInfo& b = window.client.lobbyState.battles[next];
    b.playerCount = (b.playerCount + 1) % 17;
    window.client.battleList.AssignChanged(window.client.lobbyState.battles, next);
    next = (next + 97) % window.client.lobbyState.battles.size();
  };
  RunPage(state, renderer, palvestrine::LobbyTab::Battles, changing ? std::function<void()>(changeOne) : nullptr);
}

void BM_Layout_Battles5k(benchmark::State& state) { RunBattles(state, false, false); }
void BM_Layout_Battles5kChanging(benchmark::State& state) { RunBattles(state, false, true); }
void BM_Draw_Battles5k(benchmark::State& state) { RunBattles(state, true, false); }
void BM_Draw_Battles5kChanging(benchmark::State& state) { RunBattles(state, true, true); }

BENCHMARK(BM_Layout_Battles5k)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layout_Battles5kChanging)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw_Battles5k)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw_Battles5kChanging)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The Room page of a joined battle with 100 members and 5,000 chat lines:
// steady; wrapping the whole chat again each frame (as after a resize or a
// split drag); and with a line arriving before every frame.
void RunRoom(benchmark::State& state, bool renderer, RoomChat chat) {
  Scene& scene = GetScene();
  bench::FillRoom(*scene.window);
  PalvestrineView& view = *scene.view;
  palvestrine::LobbyState& lobby = scene.window->client.lobbyState;
  auto rewrap = [&] { view.roomPage.State().chatCache.Invalidate(); };
  auto arrive = [&] {
    palvestrine::ChatMessage message;
    message.channel = "battle";
    message.author = "member1";
    message.time = "12:00:01";
    message.text = "one more line";
    lobby.AppendChatMessage(message);
  };
  std::function<void()> before;
  if (chat == RoomChat::kRewrap) before = rewrap;
  if (chat == RoomChat::kNewLine) before = arrive;
  RunPage(state, renderer, palvestrine::LobbyTab::Room, before);
}

void BM_Layout_Room(benchmark::State& state) { RunRoom(state, false, RoomChat::kSteady); }
void BM_Layout_RoomRewrap(benchmark::State& state) { RunRoom(state, false, RoomChat::kRewrap); }
void BM_Layout_RoomNewLine(benchmark::State& state) { RunRoom(state, false, RoomChat::kNewLine); }
void BM_Draw_Room(benchmark::State& state) { RunRoom(state, true, RoomChat::kSteady); }
BENCHMARK(BM_Layout_Room)->UseManualTime()->Unit(benchmark::kMicrosecond);
// Before the arrivals: the whole chat is the 5,000 lines.
BENCHMARK(BM_Layout_RoomRewrap)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layout_RoomNewLine)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw_Room)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The Chat page on #main; with `newMessage` one message arrives before each frame.
void RunChat(benchmark::State& state, bool renderer, bool newMessage) {
  Scene& scene = GetScene();
  bench::FillChat(*scene.window);
  scene.window->client.lobbyState.currentChannel = "main";
  int arrived = 0;
  auto arrive = [&] {
    scene.window->client.lobbyState.AppendChatMessage(
        {"main", "player1", "a new message " + std::to_string(arrived++), false, "12:00:01"});
  };
  RunPage(state, renderer, palvestrine::LobbyTab::Chat, newMessage ? std::function<void()>(arrive) : nullptr);
}

void BM_Layout_Chat10k(benchmark::State& state) { RunChat(state, false, false); }
void BM_Layout_Chat10kNewMessage(benchmark::State& state) { RunChat(state, false, true); }
void BM_Draw_Chat10k(benchmark::State& state) { RunChat(state, true, false); }
void BM_Draw_Chat10kNewMessage(benchmark::State& state) { RunChat(state, true, true); }
BENCHMARK(BM_Layout_Chat10k)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layout_Chat10kNewMessage)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw_Chat10k)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw_Chat10kNewMessage)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
