// The text area with 65,536 bytes and the table with 10,000 rows.
//
// TextArea64k_Key*: one typed key (a byte typed, or Backspace) in the middle of
//   the text, with the wrap layout, the caret kept in view and a bound scroll
//   bar: this thread's CPU time, no renderer (the widget's own work).
// Table10k_Sort: one sort of the 10,000 rows by a column, this thread's CPU.
// Frame_*: whole frames at 1280x720 (clear, the widget's Draw, swap) while it
//   scrolls one row per frame, process CPU time (llvmpipe's threads count),
//   beside Frame_Floor, the same loop drawing nothing: compare the two. The
//   counter draw_thread_us is the Draw call alone on this thread.
//   Needs a display: run under xvfb-run.
//
//   cmake --build build/bench --target widgets_text_table_bench
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/widgets_text_table_bench

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "framework/core/paths.h"
#include "framework/render/rend.h"
#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/gl_table.h"
#include "framework/widgets/gl_text_area.h"
#include "framework/windows/gl_window.h"
#include "framework/windows/ostrel.h"
#include "platform/system_font.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A screen, with the renderer and its font when there is a display, and the
// window manager with one window filling it.
struct Desk {
  CoreSDL sdl;
  Mouse mouse;
  std::unique_ptr<Rend> rend;
  Ostrel ostrel;
  GLWindow* window = nullptr;
  bool rendererOk = false;

  Desk() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "marvolund-widgets-bench";
    Paths::SetCreateDirectories(false);
    Paths::SetBaseDirs(folder.string(), (folder / "assets").string(), (folder / "local").string());
    const char* argv[] = {"marvolund"};
    Paths::Init(1, argv);
    Paths::SetWindowSize(kWidth, kHeight);
    setenv("OSTREL_FONT_FILE", platform::SystemFontFile(), 1);
    if (sdl.Init()) {
      rend = std::make_unique<Rend>();
      RendServices services;
      services.sdl = &sdl;
      rend->Attach(services);
      rendererOk = rend->Init() && rend->Font;
    }
    sdl.width = kWidth;
    sdl.height = kHeight;
    OstrelServices services;
    services.sdl = &sdl;
    services.mouse = &mouse;
    services.rend = rendererOk ? rend.get() : nullptr;
    services.modifiers = [] { return 0u; };
    ostrel.Attach(services);
    ostrel.Init();
    window = ostrel.CreateWindow<GLWindow>(1, 1);
    window->x1 = -1.0;
    window->y1 = 1.0;
    window->x2 = 1.0;
    window->y2 = -1.0;
  }
};

Desk& GetDesk() {
  static Desk* desk = new Desk();
  return *desk;
}

// 65,536 bytes of lines of varied length, some long enough to wrap, with a
// colour tag on every tenth line when `markup`.
std::string LongText(bool markup) {
  std::string text;
  for (int i = 0; text.size() < 65536; ++i) {
    if (markup && i % 10 == 0) text += "{yellow}";
    text += "line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i * 37 % 150), 'w');
    if (markup && i % 10 == 0) text += "{-}";
    text += "\n";
  }
  text.resize(65536);
  return text;
}

GLTextArea* MakeArea(bool markup) {
  Desk& d = GetDesk();
  auto* bar = d.window->AddChild<GLScrollBarV>(3, 3);
  auto* area = d.window->AddChild<GLTextArea>(2, 2);
  area->colorMarkup = markup ? 1 : 0;
  area->maxLength = 1 << 20;
  area->fontSize = 16;
  area->x1 = -0.95;
  area->y1 = 0.95;
  area->x2 = 0.85;
  area->y2 = -0.95;
  area->SetText(LongText(markup), false);
  area->SetScrollBar(bar);
  area->focused = true;
  area->cursorPos = area->selectionAnchor = area->selectionEnd = 32768;
  return area;
}

void TypedKeys(benchmark::State& state, bool markup) {
  GLTextArea* area = MakeArea(markup);
  for (auto _ : state) {
    const double start = ThreadSeconds();
    area->EventTextInput('k');
    area->EventKeyPressed(SDLK_BACKSPACE, false, false, false);
    state.SetIterationTime((ThreadSeconds() - start) / 2);
  }
  state.counters["bytes"] = static_cast<double>(area->text.size());
  state.counters["rows"] = area->VisualRowCount(area->FontPx());
}

void BM_TextArea64k_Key(benchmark::State& state) { TypedKeys(state, false); }
void BM_TextArea64k_KeyMarkup(benchmark::State& state) { TypedKeys(state, true); }

GLTable* MakeTable() {
  Desk& d = GetDesk();
  auto* bar = d.window->AddChild<GLScrollBarV>(5, 5);
  auto* table = d.window->AddChild<GLTable>(4, 4);
  table->x1 = -0.95;
  table->y1 = 0.95;
  table->x2 = 0.85;
  table->y2 = -0.95;
  table->SetColumns({"Action", "Key", "Number", "Note"});
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 10000; ++i)
    rows.push_back({"action " + std::to_string(i * 7919 % 10000), "F" + std::to_string(i % 12 + 1),
                    std::to_string((i * 104729) % 100003), i % 3 ? "" : "every third row has a note"});
  table->SetRows(std::move(rows));
  table->SetScrollBarV(bar);
  return table;
}

void BM_Table10k_Sort(benchmark::State& state) {
  GLTable* table = MakeTable();
  bool ascending = true;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    table->SortByColumn(static_cast<int>(state.range(0)), ascending);
    state.SetIterationTime(ThreadSeconds() - start);
    ascending = !ascending;
  }
}

// Whole frames: clear, `draw`, swap.
template <class DrawFrame>
void Frames(benchmark::State& state, DrawFrame draw) {
  Desk& d = GetDesk();
  if (!d.rendererOk) {
    state.SkipWithError("no window, renderer or font (needs a display)");
    return;
  }
  double own = 0.0;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const double start = ThreadSeconds();
    d.rend->BeginPass();
    draw();
    d.rend->EndPass();
    own += ThreadSeconds() - start;
    d.sdl.SwapWindow();
  }
  // The widget's Draw on this thread (GL calls included, not the rasteriser).
  state.counters["draw_thread_us"] =
      benchmark::Counter(own * 1e6, benchmark::Counter::kAvgIterations);
}

void BM_Frame_Floor(benchmark::State& state) {
  Frames(state, [] {});
}

void BM_Frame_TextArea64kScrolling(benchmark::State& state) {
  GLTextArea* area = MakeArea(state.range(0) != 0);
  area->focused = false;
  area->readOnly = true;  // the caret stays where it is while the view scrolls
  int row = 0;
  Frames(state, [&] {
    area->firstRow = row;
    row = (row + 1) % std::max(area->MaxScroll(area->FontPx()), 1);
    area->Draw(area->x1, area->y1, area->x2, area->y2, 0.0, 0.0);
  });
}

void BM_Frame_Table10kScrolling(benchmark::State& state) {
  GLTable* table = MakeTable();
  int row = 0;
  Frames(state, [&] {
    table->scrollIndex = row;
    row = (row + 1) % std::max(table->MaxScrollIndex(), 1);
    table->Draw(table->x1, table->y1, table->x2, table->y2, 0.0, 0.0);
  });
}

BENCHMARK(BM_TextArea64k_Key)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextArea64k_KeyMarkup)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Table10k_Sort)->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_Floor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Frame_TextArea64kScrolling)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Frame_Table10kScrolling)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
