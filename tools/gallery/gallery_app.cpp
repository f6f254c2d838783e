// The gallery's application object.
#include "tools/gallery/gallery_app.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/render/gl_color.h"
#include "framework/render/rend.h"
#include "framework/windows/ostrel.h"
#include "tools/back_buffer_png.h"
#include "tools/gallery/shell_dump.h"

namespace {

GalleryOptions g_options;
bool g_snapshotWritten = false;

// Window ids of the families: 100, 101, ... (the tool windows keep theirs).
constexpr int kFirstWindowId = 100;

bool Wanted(const GalleryOptions& options, const std::string& name) {
  return options.families.empty() ||
         std::find(options.families.begin(), options.families.end(), name) != options.families.end();
}

}  // namespace

bool GallerySnapshotWritten() { return g_snapshotWritten; }

void SetGalleryOptions(const GalleryOptions& options) { g_options = options; }

AppBase* CreateGalleryApp(const AppContext& context) { return new GalleryApp(context, g_options); }

GalleryApp::GalleryApp(const AppContext& context, GalleryOptions options)
    : context_(context), options_(std::move(options)) {
  context_.app = this;
}

GalleryApp::~GalleryApp() {
  for (GalleryPage* page : pages_) delete page;
}

void GalleryApp::ConfigureShell() {
  Ostrel* o = context_.ostrel;
  // The top panel with its start menu opens the framework's tool windows.
  o->topPanelShown = o->topPanelInputOn = true;
  o->topPanelRows = 1;
  o->statusBarShown = o->statusBarInputOn = false;
}

bool GalleryApp::Init() {
  Ostrel* o = context_.ostrel;
  if (!o) return false;
  ConfigureShell();
  int windowId = kFirstWindowId;
  for (const GalleryFamily& family : GalleryFamilies()) {
    if (!Wanted(options_, family.name)) continue;
    GLWindow* window = o->CreateWindow<GLWindow>(windowId, windowId);
    window->name = family.title;
    *window->backgroundColor = GLColor(0.07f, 0.09f, 0.14f, 1.0f);
    o->zOrder.insert(o->zOrder.begin(), windowId);
    auto* page = new GalleryPage(family.name, *window);
    pages_.push_back(page);
    if (family.build) family.build(*page);
    ++windowId;
  }
  if (pages_.empty()) {
    std::fprintf(stderr, "ostrel-gallery: no such family\n");
    return false;
  }
  PlaceWindows();
  o->ActivateWindow(kFirstWindowId, false, false, false);
  return true;
}

void GalleryApp::PlaceWindows() {
  const int n = static_cast<int>(pages_.size());
  const int columns = n <= 2 ? n : static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const int rows = (n + columns - 1) / columns;
  const double gap = 0.01;
  // Below the top panel.
  const double top = 1.0 - 2.0 * context_.ostrel->TopPanelHeightPx() / context_.ostrel->ScreenHeight();
  const double cellW = 2.0 / columns, cellH = (top + 1.0) / rows;
  for (int i = 0; i < n; ++i) {
    GLWindow& w = pages_[static_cast<size_t>(i)]->Window();
    const int c = i % columns, r = i / columns;
    w.x1 = -1.0 + c * cellW + gap;
    w.x2 = -1.0 + (c + 1) * cellW - gap;
    w.y1 = top - r * cellH - gap;
    w.y2 = top - (r + 1) * cellH + gap;
  }
}

bool GalleryApp::PostInit() {
  if (!options_.snapshot.empty() && context_.rend) {
    auto overlays = context_.rend->hooks.drawOverlays;
    context_.rend->hooks.drawOverlays = [this, overlays] {
      if (overlays) overlays();
      TakeSnapshot();
    };
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return true;
}

void GalleryApp::Shutdown() {}

bool GalleryApp::LoadProject(const std::string&, std::string* error) {
  if (error) *error = "the gallery has no projects";
  return false;
}

bool GalleryApp::Autosave(std::string* error) {
  if (error) error->clear();
  return true;
}

bool GalleryApp::SaveProject(const std::string&, std::string* error) {
  if (error) *error = "the gallery has no projects";
  return false;
}

void GalleryApp::Update(double /*seconds*/) {
  // Widgets store their rects when drawn: the dump starts after the first frame.
  if (++updates_ > 1) PrintDumpIfChanged();
}

void GalleryApp::PrintDumpIfChanged() {
  const Ostrel* o = context_.ostrel;
  if (!o) return;
  std::string dump =
      "screen gallery w=" + std::to_string(o->ScreenWidth()) + " h=" + std::to_string(o->ScreenHeight()) + "\n";
  for (const GalleryPage* page : pages_) {
    // A family window the user closed is gone from the manager.
    const auto found = o->windows.find(page->WindowId());
    if (found == o->windows.end() || found->second.get() != &page->Window()) continue;
    dump += page->Dump(*o);
  }
  dump += GalleryShellDump(*o);
  if (dump == lastDump_) return;
  lastDump_ = dump;
  std::fputs(dump.c_str(), stdout);
  std::fflush(stdout);
}

void GalleryApp::TakeSnapshot() {
  if (g_snapshotWritten || ++framesDrawn_ < 5) return;
  g_snapshotWritten = WriteBackBufferPng(options_.snapshot, context_.sdl->width, context_.sdl->height);
  std::printf(g_snapshotWritten ? "snapshot %s\n" : "snapshot failed %s\n", options_.snapshot.c_str());
  std::fflush(stdout);
  context_.core->running = false;
}

bool GalleryApp::OnKey(int key, bool shift, bool ctrl, bool alt, bool repeat) {
  if (key == SDLK_F10 && !ctrl && !alt) {
    context_.core->running = false;
    return true;
  }
  // The keys the start menu and the help window name; a held key acts once.
  if (shift || ctrl || alt || repeat) return false;
  Ostrel* o = context_.ostrel;
  switch (key) {
    case SDLK_F1: return o && o->ToggleHelpWindow();
    case SDLK_F7: return o && o->ToggleDebugConsole();
    case SDLK_F8: return o && o->ToggleKeybindEditor();
    default: return false;
  }
}
