// A small desktop on the framework: two overlapping framed windows, a widget
// clipped to its window, a footer and a notification, run by the real core
// (its main loop, pointer dispatch and compositing).
//
//   marvolund-window-demo [--snapshot out.png] [--size WxH]
//
// With --snapshot it writes the third frame drawn after the notification has
// faded in as a PNG and quits. Otherwise it runs until F10 or a quit event,
// printing the layout of every window whenever it changes, in window pixels
// with the origin at the top-left:
//   window <id> x=<left> y=<top> w=<width> h=<height> maximized=<0|1>
//   title <id> x=<x> y=<y>       a point inside the window's title strip
//   footer <id> x=.. y=.. w=.. h=..   its footer strip
//   widget <id>.<child> x=.. y=.. w=.. h=..   a widget's rect (unclipped)
// Exit code 0 after a clean run, 1 otherwise.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_opengl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/core/app_base.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/paths.h"
#include "framework/render/rend.h"
#include "framework/windows/ostrel.h"
#include "tools/back_buffer_png.h"

namespace {

struct Options {
  std::string snapshot;
  int width = 1280;
  int height = 720;
};

Options g_options;
// Outlives the application, which the core deletes at shutdown.
bool g_snapshotWritten = false;

class DemoApp : public AppBase {
 public:
  explicit DemoApp(const AppContext& context, Options options) : context_(context), options_(std::move(options)) {
    context_.app = this;
  }
  void SetContext(const AppContext& context) override { context_ = context; }
  AppContext GetContext() const override { return context_; }

  bool Init() override {
    Ostrel* o = context_.ostrel;
    o->ShowTopPanel(false, false);
    o->ShowStatusBar(false, false);
    GLWindow* back = o->CreateWindow<GLWindow>(2, 2);
    back->name = "Back window";
    Place(back, 0.06, 0.10, 0.56, 0.70);
    *back->backgroundColor = GLColor(0.16f, 0.22f, 0.34f, 1.0f);
    GLChildWindow* wide = back->AddChild<GLChildWindow>(1, 1);
    wide->sx1 = 0.5;
    wide->sy1 = 0.15;
    wide->sx2 = 1.6;  // reaches past the window: clipped to it
    wide->sy2 = 0.25;
    *wide->background = GLColor(0.95f, 0.45f, 0.1f, 1.0f);

    GLWindow* front = o->CreateWindow<GLWindow>(3, 3);
    front->name = "Front window";
    Place(front, 0.38, 0.30, 0.90, 0.88);
    *front->backgroundColor = GLColor(0.12f, 0.30f, 0.18f, 1.0f);
    front->footerOn = true;
    front->footerHeight = 30;
    front->SetTitle("left | centre | right");
    front->minWidth = 200;
    front->minHeight = 150;
    GLChildWindow* panel = front->AddChild<GLChildWindow>(1, 1);
    panel->sx1 = 0.1;
    panel->sy1 = 0.1;
    panel->sx2 = 0.5;
    panel->sy2 = 0.5;
    *panel->background = GLColor(0.85f, 0.85f, 0.95f, 1.0f);
    o->zOrder = {3, 2};
    o->ActivateWindow(3, false, false, false);
    o->PushNotification(NotifySuccess, "Window demo", "Two framed windows\nDrag a title bar", 600000);
    return true;
  }

  bool PostInit() override {
    if (!options_.snapshot.empty()) {
      Rend* rend = context_.rend;
      auto overlays = rend->hooks.drawOverlays;
      rend->hooks.drawOverlays = [this, overlays] {
        if (overlays) overlays();
        TakeSnapshot();
      };
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return true;
  }
  void Shutdown() override {}
  bool LoadConfig() override { return true; }
  bool SaveConfig() override { return true; }
  bool LoadProject(const std::string&, std::string* error) override {
    if (error) *error = "no projects";
    return false;
  }
  bool Autosave(std::string* error) override {
    if (error) error->clear();
    return true;
  }
  bool SaveProject(const std::string&, std::string* error) override {
    if (error) *error = "no projects";
    return false;
  }

  void Update(double /*seconds*/) override { PrintLayout(); }

  bool OnKey(int key, bool, bool, bool, bool) override {
    if (key != SDLK_F10) return false;
    context_.core->running = false;
    return true;
  }

 private:
  // A rect given in fractions of the screen, top-left origin.
  static void Place(GLWindow* w, double left, double top, double right, double bottom) {
    w->x1 = left * 2 - 1;
    w->y1 = 1 - top * 2;
    w->x2 = right * 2 - 1;
    w->y2 = 1 - bottom * 2;
  }

  void PrintLayout() {
    Ostrel* o = context_.ostrel;
    const double w = o->ScreenWidth();
    const double h = o->ScreenHeight();
    auto px = [w](double x) { return std::lround((x + 1) / 2 * w); };
    auto py = [h](double y) { return std::lround((1 - y) / 2 * h); };
    std::string text;
    for (const auto& [id, window] : o->windows) {
      const GLWindow& win = *window;
      char line[200];
      std::snprintf(line, sizeof line, "window %d x=%ld y=%ld w=%ld h=%ld maximized=%d\n", id, px(win.x1), py(win.y1),
                    px(win.x2) - px(win.x1), py(win.y2) - py(win.y1), win.maximized ? 1 : 0);
      text += line;
      // Left of the caption's middle, inside the strip and clear of the buttons.
      const double tx = win.x1 + (win.x2 - win.x1) * 0.25;
      const double ty = win.y1 - win.GetBorderInsetY() - win.GetTitleBarHeight() / 2;
      std::snprintf(line, sizeof line, "title %d x=%ld y=%ld\n", id, px(tx), py(ty));
      text += line;
      double x1, y1, x2, y2;
      if (win.GetFooterRect(x1, y1, x2, y2)) {
        std::snprintf(line, sizeof line, "footer %d x=%ld y=%ld w=%ld h=%ld\n", id, px(x1), py(y1), px(x2) - px(x1),
                      py(y2) - py(y1));
        text += line;
      }
      for (const auto& [childId, child] : win.children) {
        win.GetChildRect(child.get(), x1, y1, x2, y2);
        std::snprintf(line, sizeof line, "widget %d.%d x=%ld y=%ld w=%ld h=%ld\n", id, childId, px(x1), py(y1),
                      px(x2) - px(x1), py(y2) - py(y1));
        text += line;
      }
    }
    if (text == lastLayout_) return;
    lastLayout_ = text;
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }

  void TakeSnapshot() {
    if (g_snapshotWritten) return;
    // The notification fades in over 140 ms; wait a little beyond.
    if (!context_.ostrel->Notifications().Entries().empty()) {
      const Ostrel::Notification& n = context_.ostrel->Notifications().Entries().back();
      if (context_.ostrel->NowMs() - n.created < 200) return;
    }
    if (++framesAfterFadeIn_ < 3) return;
    g_snapshotWritten = WriteBackBufferPng(options_.snapshot, context_.sdl->width, context_.sdl->height);
    std::printf(g_snapshotWritten ? "snapshot %s\n" : "snapshot failed %s\n", options_.snapshot.c_str());
    std::fflush(stdout);
    context_.core->running = false;
  }

  AppContext context_;
  Options options_;
  std::string lastLayout_;
  int framesAfterFadeIn_ = 0;
};

AppBase* CreateDemoApp(const AppContext& context) { return new DemoApp(context, g_options); }

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--snapshot" && i + 1 < argc) {
      g_options.snapshot = argv[++i];
    } else if (arg == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &g_options.width, &g_options.height) != 2 || g_options.width < 200 ||
          g_options.height < 200) {
        std::fprintf(stderr, "window_demo: --size wants WxH, each at least 200\n");
        return 1;
      }
    } else {
      std::fprintf(stderr, "usage: marvolund-window-demo [--snapshot out.png] [--size WxH]\n");
      return 1;
    }
  }
  // Logs and the window-state file go to a private folder of this run.
  std::string folder = (std::filesystem::temp_directory_path() / "marvolund-window-demo-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    std::fprintf(stderr, "window_demo: cannot make a folder for the run\n");
    return 1;
  }
  Paths::SetCreateDirectories(true);
  Paths::SetBaseDirs(folder, folder + "/assets", folder + "/runtime");
  const char* pathArgs[] = {"marvolund-window-demo"};
  Paths::Init(1, pathArgs);
  Paths::SetWindowSize(g_options.width, g_options.height);

  g_core = new Core();
  g_core->SetName("Window demo");
  g_core->Rate = 60.0f;
  g_core->createApp = &CreateDemoApp;
  bool ok = g_core->Init();
  if (ok) {
    g_core->MainLoop();
    g_core->Destroy();
    ok = g_options.snapshot.empty() || g_snapshotWritten;
  } else if (g_core->sdl) {
    g_core->sdl->Destroy();
  }
  delete g_core;
  g_core = nullptr;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return ok ? 0 : 1;
}
