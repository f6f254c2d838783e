// A family's window: its widgets, their captions and its lines of the dump.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/render/theme.h"
#include "framework/windows/ostrel.h"
#include "tools/gallery/gallery.h"

std::string GalleryValue(const std::string& key, double value) {
  const double v = std::isfinite(value) ? value : 0.0;
  return " " + key + "=" + std::to_string(std::lround(v * 1000.0));
}

std::string GalleryInt(const std::string& key, long value) { return " " + key + "=" + std::to_string(value); }

GLLabel* GalleryPage::Caption(const std::string& text, double sx1, double sy1, double sx2, double sy2) {
  const int childId = nextChildId_++;
  GLLabel* label = window_.AddChild<GLLabel>(childId, childId);
  label->text = text;
  label->sx1 = sx1;
  label->sy1 = std::max(sy1, 0.0);
  label->sx2 = sx2;
  label->sy2 = sy2;
  label->margin = 2.0;
  label->vAlign = 0;
  *label->textColor = Theme::TextColor();
  return label;
}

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
  const double panX = ostrel.globalPanX, panY = ostrel.globalPanY;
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
    if (found != win.children.end() && found->second.get() == e.widget) win.GetChildRect(e.widget, x1, y1, x2, y2);
    std::snprintf(line, sizeof line, "widget %s.%s x=%ld y=%ld w=%ld h=%ld", family_.c_str(), e.name.c_str(),
                  px(x1 + panX), py(y1 + panY), px(x2) - px(x1), py(y2) - py(y1));
    out += line;
    if (e.state) out += e.state();
    out += "\n";
  }
  return out;
}

namespace {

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
  std::stable_sort(families.begin(), families.end(),
                   [](const GalleryFamily& a, const GalleryFamily& b) { return a.order < b.order; });
  return families;
}
