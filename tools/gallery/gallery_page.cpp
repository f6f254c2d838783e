// A family's window: its widgets, their captions and its lines of the dump.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/render/rend.h"
#include "framework/render/theme.h"
#include "framework/render/ttf.h"
#include "framework/widgets/widget_support.h"
#include "framework/windows/ostrel.h"
#include "tools/gallery/gallery.h"

// Turns a page's widgets into dump text in whole window pixels, origin top-left. Track and Report
// fill the list of entries and Caption fills the list of labels; Dump then walks both, reading
// positions and state at the moment of the call. Report finds a name only after Track has added
// it, so Track comes first. Family registrars add to one shared list, which GalleryFamilies hands
// out as a sorted copy.
std::string GalleryValue(const std::string& key, double value) {
  // Rounding NaN or infinity to a long has no defined value, so such input prints as 0.
  const double v = std::isfinite(value) ? value : 0.0;
  // Written in thousandths to keep the dump free of decimals: 0.25 becomes 250.
  return " " + key + "=" + std::to_string(std::lround(v * 1000.0));
}

std::string GalleryInt(const std::string& key, long value) { return " " + key + "=" + std::to_string(value); }

// Adds the pan before scaling from -1..1 to pixels, with y flipped: at 1600x900 without pan, (0,
// 0.5) gives 800 and 225. A widget without a manager is measured on a 1x1 screen.
std::string GalleryPoint(const GLChildWindow& widget, const std::string& key, double x, double y) {
  const Ostrel* o = widget.Manager();
  const double w = o ? o->ScreenWidth() : 1, h = o ? o->ScreenHeight() : 1;
  const double panX = o ? o->View().panX : 0.0, panY = o ? o->View().panY : 0.0;
  return GalleryInt(key + "_x", std::lround((x + panX + 1) / 2 * w)) +
         GalleryInt(key + "_y", std::lround((1 - (y + panY)) / 2 * h));
}

namespace {

// What a label shows of its text in its drawn rect: the lines, the width and
// height they take with the label's margins, and the characters shown of all.
struct CaptionFit {
  long textW = 0, textH = 0, lines = 0, shown = 0, chars = 0;
};

// Counts bytes, so a multi-byte UTF-8 letter counts more than once. Spaces and line breaks are
// left out, so a wrap that swallows a space does not look like lost text.
long Printed(const std::string& text) {
  return static_cast<long>(std::count_if(text.begin(), text.end(), [](char c) { return c != ' ' && c != '\n'; }));
}

// Repeats the label's own layout for a screen of W by H pixels. The font must not be null.
CaptionFit FitOf(const GLLabel& label, TTF* font, double W, double H) {
  CaptionFit fit;
  const widgets::CellMetrics cells = widgets::FontCells(font);
  const LabelLayout layout =
      label.Layout(label.x1, label.y1, label.x2, label.y2, static_cast<int>(W), static_cast<int>(H), cells);
  long widest = 0;
  for (const LabelLine& line : layout.lines) {
    widest = std::max<long>(widest, font->TextWidth(line.text, layout.px));
    fit.shown += Printed(line.text);
  }
  fit.lines = static_cast<long>(layout.lines.size());
  fit.textW = std::lround(widest + 2 * label.margin);
  // The label's line step between the lines, a whole cell for each end line.
  const double ch = cells.Height(layout.px);
  // Two lines with a cell height of 20 and a margin of 2 give 1.15 * 20 + 20 + 4 = 47. No lines
  // give 0, without margins.
  fit.textH = fit.lines == 0 ? 0 : std::lround(static_cast<double>(fit.lines - 1) * 1.15 * ch + ch + 2 * label.margin);
  fit.chars = Printed(label.text);
  return fit;
}

}  // namespace

GLLabel* GalleryPage::Caption(const std::string& text, double sx1, double sy1, double sx2, double sy2) {
  const int childId = nextChildId_++;
  GLLabel* label = window_.AddChild<GLLabel>(childId, childId);
  label->text = text;
  label->sx1 = sx1;
  // A negative top is raised to 0 while the bottom stays as given, so the caption gets shorter
  // rather than moving down.
  label->sy1 = std::max(sy1, 0.0);
  label->sx2 = sx2;
  label->sy2 = sy2;
  label->margin = 2.0;
  label->vAlign = 0;
  // One size for every caption: each font size costs its own glyph atlas.
  label->fontSize = 20;
  label->fitFontToHeight = false;
  *label->textColor = Theme::TextColor();
  // The position in this list is the caption's number in the dump, so the order of calls decides
  // it.
  captions_.push_back(label);
  return label;
}

// Tracking a known name again swaps the widget but keeps its place and its state function. A null
// widget adds nothing, and a later Report for that name then has no effect.
void GalleryPage::Track(const std::string& name, GLChildWindow* widget) {
  if (!widget) return;
  for (Entry& e : entries_) {
    if (e.name == name) {
      e.widget = widget;
      return;
    }
  }
  entries_.push_back({name, widget, {}});
}

void GalleryPage::Report(const std::string& name, std::function<std::string()> state) {
  for (Entry& e : entries_) {
    if (e.name == name) {
      e.state = std::move(state);
      return;
    }
  }
}

std::string GalleryPage::Dump(const Ostrel& ostrel) const {
  const double w = ostrel.ScreenWidth();
  const double h = ostrel.ScreenHeight();
  const auto px = [w](double x) { return std::lround((x + 1) / 2 * w); };
  const auto py = [h](double y) { return std::lround((1 - y) / 2 * h); };
  // The window's screen position includes the desktop's pan.
  const double panX = ostrel.View().panX, panY = ostrel.View().panY;
  std::string out;
  char line[256];
  const GLWindow& win = window_;
  std::snprintf(line, sizeof line, "window %s id=%d x=%ld y=%ld w=%ld h=%ld\n", family_.c_str(), win.id,
                px(win.x1 + panX), py(win.y1 + panY), px(win.x2) - px(win.x1), py(win.y2) - py(win.y1));
  out += line;
  for (const Entry& e : entries_) {
    double x1 = e.widget->x1, y1 = e.widget->y1, x2 = e.widget->x2, y2 = e.widget->y2;
    // A window's own child: the rect the window gives it now.
    const auto found = win.children.find(e.widget->id);
    // The pointer is compared as well as the id, because a widget nested elsewhere can share its
    // id with a direct child of the window. Such a widget keeps its own stored rect.
    if (found != win.children.end() && found->second.get() == e.widget) win.GetChildRect(e.widget, x1, y1, x2, y2);
    std::snprintf(line, sizeof line, "widget %s.%s x=%ld y=%ld w=%ld h=%ld", family_.c_str(), e.name.c_str(),
                  px(x1 + panX), py(y1 + panY), px(x2) - px(x1), py(y2) - py(y1));
    out += line;
    // Appended straight to the output, so the state text is not bound by the line buffer's size.
    if (e.state) out += e.state();
    out += "\n";
  }
  // A skipped caption still uses up its number, so the others keep theirs from one dump to the
  // next.
  for (size_t i = 0; i < captions_.size(); ++i) {
    const GLLabel* label = captions_[i];
    const Rend* rend = widgets::RendererOf(*label);
    TTF* font = rend ? rend->Font : nullptr;
    // Drawn at least once: its rect and the font are known.
    if (!font || !(label->x2 > label->x1 && label->y1 > label->y2)) continue;
    const CaptionFit fit = FitOf(*label, font, w, h);
    double x1, y1, x2, y2;
    win.GetChildRect(label, x1, y1, x2, y2);
    std::snprintf(line, sizeof line,
                  "caption %s.%zu x=%ld y=%ld w=%ld h=%ld text_w=%ld text_h=%ld lines=%ld shown=%ld chars=%ld\n",
                  family_.c_str(), i, px(x1 + panX), py(y1 + panY), px(x2) - px(x1), py(y2) - py(y1), fit.textW,
                  fit.textH, fit.lines, fit.shown, fit.chars);
    out += line;
  }
  return out;
}

namespace {

// Built on first use, so registrars that run during static initialisation find the list ready
// whatever the order of the source files.
std::vector<GalleryFamily>& Registry() {
  static std::vector<GalleryFamily> families;
  return families;
}

}  // namespace

GalleryFamilyRegistrar::GalleryFamilyRegistrar(int order, const char* name, const char* title, GalleryBuilder build) {
  Registry().push_back({order, name, title, build});
}

std::vector<GalleryFamily> GalleryFamilies() {
  std::vector<GalleryFamily> families = Registry();
  // Families with equal order stay in the order they registered.
  std::stable_sort(families.begin(), families.end(),
                   [](const GalleryFamily& a, const GalleryFamily& b) { return a.order < b.order; });
  return families;
}
