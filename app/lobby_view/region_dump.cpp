// The layout dump for program tests: with MARVOLUND_VIEW_REGIONS naming a
// file, the regions of each drawn frame are written there whenever they
// change, so a test finds the controls the way the pointer pass does.
//
// Format, one record per line:
//   screen <width px> <height px>
//   tab <index>
//   title <the lobby window's title>
//   region <action name> <arg> <x1> <y1> <x2> <y2> <text>
//   area <name> <x1> <y1> <x2> <y2>      (the frame's parts: lobby, page, side, rate, menu)
//   notification <level> <title>: <text>  (each toast shown over the frame)
//   toast <x1> <y1> <x2> <y2> <title>     (each toast drawn, newest first)
//   toastline <text>                      (its lines as drawn, after it)
// and beside it, in the same path with ".texts" appended, each text drawn
// with its box (its width by its pixel height around its vertical centre):
//   text <x1> <y1> <x2> <y2> <the text>
// and after a caption drawn smaller or cut to fit its control, the box and
// text it asked for (at the size asked, from the same start):
//   fitted <x1> <y1> <x2> <y2> <the whole text>
// and after that, when the text is the program's own caption of a control,
// a column or a value (not a text from outside), the same again:
//   caption <x1> <y1> <x2> <y2> <the whole text>
// Both files end in "frame <n>", counted up whenever either changes: the two
// are renamed into place one after the other, and a reader that took one of
// each from different frames sees the numbers differ.
// Coordinates are window coordinates (x -1 left .. 1 right, y 1 top .. -1 bottom).
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "framework/core/atomic_file.h"
#include "framework/render/rend.h"
#include "framework/windows/ostrel.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/settings.h"
#include "platform/regular_file.h"

namespace {

const std::string& DumpPath() {
  static const std::string path = palvestrine::GetEnvOr("MARVOLUND_VIEW_REGIONS", "");
  return path;
}

// Readers never see half a file: written beside it, then renamed over it.
bool WriteDump(const std::string& path, const std::string& dump) {
  StagedPath staged(path);
  return staged.Ok() && platform::WriteFully(staged.Descriptor(), dump.data(), dump.size()) && staged.Commit();
}

}  // namespace

bool palvestrine::RegionDumpAsked() { return !DumpPath().empty(); }

void palvestrine::ViewControls::MarkDumpArea(const char* name, double left, double top, double right, double bottom) {
  if (palvestrine::RegionDumpAsked()) dump_.areas.push_back({name, {left, top, right, bottom}});
}

void PalvestrineView::DumpRegionsIfAsked() {
  const std::string& path = DumpPath();
  if (path.empty()) return;
  std::ostringstream out;
  out << "screen " << palvestrine::view_draw::ScreenWidth() << " " << palvestrine::view_draw::ScreenHeight() << "\n";
  out << "tab " << static_cast<int>(windowShown.page) << "\n";
  out << "title " << windowShown.title << "\n";
  // The map preview's box, when one is shown: preview <x1> <y1> <x2> <y2>
  // pending=<0|1> hovered=<0|1>; a picture still prepared, installed or drawn
  // in slices is pending.
  const palvestrine::ViewRect& preview = mapBox.State().rect;
  if (preview.left != preview.right) {
    char line[160];
    std::snprintf(line, sizeof line, "preview %.6f %.6f %.6f %.6f pending=%d hovered=%d\n", preview.left, preview.top,
                  preview.right, preview.bottom, mapBox.State().map.IsPending() ? 1 : 0,
                  mapBox.State().hovered ? 1 : 0);
    out << line;
  }
  for (const palvestrine::LayoutDumpState::Area& a : dump.areas) {
    char line[160];
    std::snprintf(line, sizeof line, "area %s %.6f %.6f %.6f %.6f\n", a.name.c_str(), a.rect.left, a.rect.top,
                  a.rect.right, a.rect.bottom);
    out << line;
  }
  dump.areas.clear();
  if (const Ostrel* manager = palvestrine::view_draw::Frame().manager) {
    for (const Ostrel::Notification& n : manager->Notifications().Entries()) {
      // One record a line: the text's lines joined by spaces.
      std::string text = n.text;
      std::replace(text.begin(), text.end(), '\n', ' ');
      out << "notification " << n.level << " " << n.title << ": " << text << "\n";
    }
    const double w = std::max(palvestrine::view_draw::ScreenWidth(), 1);
    const double h = std::max(palvestrine::view_draw::ScreenHeight(), 1);
    const Rend* rend = manager->Services().rend;
    const std::vector<NotificationPlacement> toasts =
        rend && rend->Font ? manager->Notifications().Place(manager->NowMs(), *rend->Font, manager->ScreenWidth(),
                                                            manager->ScreenHeight())
                           : std::vector<NotificationPlacement>{};
    for (const NotificationPlacement& toast : toasts) {
      char line[160];
      std::snprintf(line, sizeof line, "toast %.6f %.6f %.6f %.6f ", 2.0 * toast.left / w - 1.0,
                    2.0 * toast.top / h - 1.0, 2.0 * toast.right / w - 1.0, 2.0 * toast.bottom / h - 1.0);
      out << line << toast.title << "\n";
      for (const std::string& shown : toast.lines) out << "toastline " << shown << "\n";
    }
  }
  for (const palvestrine::ViewHitRegion& r : hitRegions) {
    char line[256];
    std::snprintf(line, sizeof line, "region %s %d %.6f %.6f %.6f %.6f ", r.action.Name(), r.arg, r.x1, r.y1, r.x2,
                  r.y2);
    out << line << r.text << "\n";
  }
  std::ostringstream texts;
  for (const palvestrine::LayoutDumpState::Text& t : dump.texts) {
    char line[128];
    std::snprintf(line, sizeof line, "text %.6f %.6f %.6f %.6f ", t.box.left, t.box.top, t.box.right, t.box.bottom);
    texts << line << t.text << "\n";
    if (t.whole.empty()) continue;
    std::snprintf(line, sizeof line, "fitted %.6f %.6f %.6f %.6f ", t.asked.left, t.asked.top, t.asked.right,
                  t.asked.bottom);
    texts << line << t.whole << "\n";
    if (t.caption) texts << "caption" << (line + 6) << t.whole << "\n";
  }
  dump.texts.clear();
  std::string regionDump = out.str();
  std::string textDump = texts.str();
  if (regionDump == dump.lastRegions && textDump == dump.lastTexts) return;
  const std::string serial = "frame " + std::to_string(++dump.serial) + "\n";
  if (WriteDump(path, regionDump + serial) && WriteDump(path + ".texts", textDump + serial)) {
    dump.lastRegions = std::move(regionDump);
    dump.lastTexts = std::move(textDump);
  }
}
