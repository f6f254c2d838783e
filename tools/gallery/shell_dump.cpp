// The top panel's and the tool windows' lines of the gallery's dump.
#include "tools/gallery/shell_dump.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/widgets/debug_console/debug_console_window.h"
#include "framework/widgets/gl_button.h"
#include "framework/widgets/gl_search_box.h"
#include "framework/widgets/gl_table.h"
#include "framework/widgets/gl_text_input.h"
#include "framework/widgets/keybind_editor/keybind_editor_window.h"
#include "framework/windows/ostrel.h"

namespace {

// Collects the shell's dump lines, bringing panel pixels and NDC rects to the same top-left window
// pixels. GalleryShellDump creates one collector, writes the panel and the tool windows' lines
// into it, and passes it by reference to DumpConsole and DumpKeys for the windows' contents. Rects
// end up in Add, while Raw takes lines that have no rect. Screen size and pan are read once at
// construction, so a collector serves a single dump.
class Lines {
 public:
  explicit Lines(const Ostrel& o)
      : w_(o.ScreenWidth()), h_(o.ScreenHeight()), panX_(o.View().panX), panY_(o.View().panY) {}

  // A rect in panel pixels (origin bottom-left, y up).
  void Panel(const std::string& kind, const PanelRect& r, const std::string& extra = "") {
    // The top edge is y2 here because y grows upwards: on a screen 900 high, a rect from y1=0 to
    // y2=30 prints y=870 h=30. The pan is not applied to panel rects.
    Add(kind, std::lround(r.x1), std::lround(h_ - r.y2), std::lround(r.x2 - r.x1), std::lround(r.y2 - r.y1), extra);
  }
  // A rect in NDC (top-left first), shifted by the desktop pan.
  void Ndc(const std::string& kind, double x1, double y1, double x2, double y2, const std::string& extra = "") {
    const long l = std::lround((x1 + panX_ + 1) / 2 * w_), t = std::lround((1 - (y1 + panY_)) / 2 * h_);
    // Width and height are differences of rounded edges, so neighbouring cells that share an edge
    // meet without a gap or overlap in the dump.
    const long r = std::lround((x2 + panX_ + 1) / 2 * w_), b = std::lround((1 - (y2 + panY_)) / 2 * h_);
    Add(kind, l, t, r - l, b - t, extra);
  }
  void Widget(const std::string& name, const GLWindow& window, const GLChildWindow* widget,
              const std::string& extra = "") {
    // A control that does not exist gets no line, so callers can pass their pointers unchecked.
    if (!widget) return;
    double x1, y1, x2, y2;
    window.GetChildRect(widget, x1, y1, x2, y2);
    Ndc("widget " + name, x1, y1, x2, y2, extra);
  }
  void Raw(const std::string& line) { out_ += line + "\n"; }
  const std::string& Text() const { return out_; }

 private:
  // The extra text follows the height directly, so it has to bring its own leading space, as Flag
  // does.
  void Add(const std::string& kind, long x, long y, long w, long h, const std::string& extra) {
    char line[320];
    std::snprintf(line, sizeof line, "%s x=%ld y=%ld w=%ld h=%ld%s\n", kind.c_str(), x, y, w, h, extra.c_str());
    out_ += line;
  }
  double w_, h_, panX_, panY_;
  std::string out_;
};

std::string Flag(const char* key, bool on) { return std::string(" ") + key + "=" + (on ? "1" : "0"); }

void DumpConsole(Lines& lines, const DebugConsoleWindow& c) {
  // The flag is worked out before Widget can test for null, hence the separate check of the
  // pointer.
  lines.Widget("console.command", c, c.commandInput, Flag("focused", c.commandInput && c.commandInput->focused));
  lines.Widget("console.search", c, c.searchBox);
  lines.Widget("console.clear", c, c.clearButton);
  lines.Widget("console.save", c, c.saveButton);
  lines.Raw("console view lines=" + std::to_string(c.model.visibleEntries.size()) +
            " total=" + std::to_string(c.model.totalCount) + " history=" + std::to_string(c.model.history.size()));
}

void DumpKeys(Lines& lines, const KeybindEditorWindow& k) {
  lines.Widget("keys.filter", k, k.searchBox);
  lines.Widget("keys.table", k, k.table);
  lines.Widget("keys.save", k, k.saveButton);
  lines.Widget("keys.cancel", k, k.cancelButton);
  lines.Widget("keys.clear", k, k.clearBindingButton);
  if (k.model)
    lines.Raw(std::string("keys state") + Flag("capturing", k.model->capturing) + Flag("dirty", k.model->dirty) +
              Flag("conflict", k.model->conflictPending) + " rows=" + std::to_string(k.model->rowActions.size()) +
              " scroll=" + std::to_string(k.table ? k.table->scrollIndex : 0));
  const GLTable* table = k.table;
  // The cells need a model for their names and a table that has a real rect; y1 is the upper edge,
  // so it must be the larger one.
  if (!table || !k.model || !(table->x2 > table->x1 && table->y1 > table->y2)) return;
  std::vector<double> edges;
  double content = 0.0;
  table->ComputeColumnEdges(edges, content);
  // The secondary cell ends at edges[4], so at least five edges are needed.
  if (edges.size() < 5) return;
  const double rowHeight = table->RowHeight();
  const double bodyTop = table->y1 - table->HeaderHeight();
  const int visible = table->VisibleRows();
  for (int i = 0; i < visible; ++i) {
    const size_t row = static_cast<size_t>(table->scrollIndex + i);
    // The view can reach past the last action: with scrollIndex 10, 8 visible rows and 14 actions,
    // rows 10 to 13 are written and the loop stops at 14.
    if (row >= k.model->rowActions.size()) break;
    // NDC y grows upwards, so each further row lies one row height lower.
    const double top = bodyTop - i * rowHeight;
    const std::string& id = k.model->rowActions[row];
    lines.Ndc("widget keys." + id + ".primary", edges[2], top, edges[3], top - rowHeight);
    lines.Ndc("widget keys." + id + ".secondary", edges[3], top, edges[4], top - rowHeight);
  }
}

}  // namespace

std::string GalleryShellDump(const Ostrel& o) {
  Lines lines(o);
  if (o.TopPanel().shown) {
    // The layout is built afresh for the menu's present state, so the rects do not depend on an
    // earlier drawing.
    const TopPanelLayout layout = o.BuildTopPanelLayout(o.TopPanel().startMenuOpen);
    lines.Panel("panel start", layout.startButton, Flag("open", o.TopPanel().startMenuOpen));
    for (const PanelMenuEntry& entry : layout.menuEntries)
      if (!entry.item.separator) lines.Panel("panel menu." + entry.item.id, entry.rect);
    for (const auto* list : {&layout.firstRowButtons, &layout.moreRowButtons})
      for (const TopPanelButton& button : *list)
        lines.Panel("panel task." + std::to_string(button.windowId), button.rect);
  }
  // The fixed list sets the order of the lines, independent of stacking; an id without a window is
  // passed over.
  for (const int id : {892, 891, 9001}) {
    const GLWindow* window = o.FindWindow(id);
    if (!window) continue;
    lines.Ndc("window tool." + std::to_string(id), window->x1, window->y1, window->x2, window->y2,
              Flag("visible", window->visible) + Flag("focused", window->focused));
    // A hidden window still reports its own line with visible=0, but nothing about its controls.
    if (!window->visible) continue;
    // The contents are chosen by the window's class rather than its id, so a window of neither
    // class gets just its window line.
    if (const auto* console = dynamic_cast<const DebugConsoleWindow*>(window)) DumpConsole(lines, *console);
    if (const auto* keys = dynamic_cast<const KeybindEditorWindow*>(window)) DumpKeys(lines, *keys);
  }
  return lines.Text();
}
