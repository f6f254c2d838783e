// The gallery's application object.
#include "tools/gallery/gallery_app.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// Window placement, in screen pixels: the smallest window that shows every
// family's captions whole at their size, and the largest cascaded window.
constexpr double kGapPx = 8.0;
constexpr double kFittedWindowPx[2] = {820.0, 540.0};
constexpr double kCascadeMaxPx[2] = {1100.0, 760.0};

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
  o->ShowTopPanel(true, true);
  o->SetTopPanelRows(1);
  o->ShowStatusBar(false, false);
  // Cascaded windows show only their title strips behind the front one: too
  // little for culling to keep them, and the strips are how a user picks one.
  o->SetOcclusionCulling(false);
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
    // Family order front to back: the first family's window on top.
    o->zOrder.insert(o->zOrder.begin() + static_cast<std::ptrdiff_t>(pages_.size()), windowId);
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
  const Ostrel& o = *context_.ostrel;
  const double screenW = std::max<double>(o.ScreenWidth(), 1), screenH = std::max<double>(o.ScreenHeight(), 1);
  const int n = static_cast<int>(pages_.size());
  // Window pixels (origin top-left) below the top panel, to NDC.
  const double top = o.TopPanelHeightPx() + kGapPx;
  const double areaW = screenW - 2 * kGapPx, areaH = screenH - top - kGapPx;
  auto place = [&](GLWindow& w, double x, double y, double width, double height) {
    w.x1 = x / screenW * 2 - 1;
    w.x2 = (x + width) / screenW * 2 - 1;
    w.y1 = 1 - y / screenH * 2;
    w.y2 = 1 - (y + height) / screenH * 2;
  };
  // Tiles while each tile holds a family's widgets and captions readably.
  const int columns = n <= 2 ? n : static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const int rows = (n + columns - 1) / columns;
  const double cellW = areaW / columns, cellH = areaH / rows;
  if (n == 1 || (cellW >= kFittedWindowPx[0] && cellH >= kFittedWindowPx[1])) {
    const double gap = 0.01, topNdc = 1.0 - 2.0 * o.TopPanelHeightPx() / screenH;
    const double cellWNdc = 2.0 / columns, cellHNdc = (topNdc + 1.0) / rows;
    for (int i = 0; i < n; ++i) {
      GLWindow& w = pages_[static_cast<size_t>(i)]->Window();
      const int c = i % columns, r = i / columns;
      w.x1 = -1.0 + c * cellWNdc + gap;
      w.x2 = -1.0 + (c + 1) * cellWNdc - gap;
      w.y1 = topNdc - r * cellHNdc - gap;
      w.y2 = topNdc - (r + 1) * cellHNdc + gap;
    }
    return;
  }
  // Else cascaded as a desktop does: each window the same size, the first
  // family in front at the lower right. A step shows a title bar above the
  // window before it, as far as the fitted height leaves room for.
  const GLWindow& front = pages_.front()->Window();
  const double titlePx = (front.GetBorderInsetY() + front.GetTitleBarHeight()) * screenH / 2;
  const double height =
      std::max(std::min(kCascadeMaxPx[1], areaH - (n - 1) * titlePx), std::min(areaH, kFittedWindowPx[1]));
  const double stepY = std::max((areaH - height) / (n - 1), 0.0);
  const double stepX = std::min(stepY, std::max(areaW - kFittedWindowPx[0], 0.0) / (n - 1));
  const double width = std::min(kCascadeMaxPx[0], areaW - (n - 1) * stepX);
  for (int i = 0; i < n; ++i) {
    const int slot = n - 1 - i;
    place(pages_[static_cast<size_t>(i)]->Window(), kGapPx + slot * stepX, top + slot * stepY, width, height);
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
