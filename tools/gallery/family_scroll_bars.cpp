// Scroll bars: a vertical and a horizontal bar, each with a label bound to
// its position.
#include <cmath>
#include <cstdio>
#include <memory>

#include "framework/widgets/gl_label.h"
#include "framework/widgets/gl_scroll_bar.h"
#include "tools/gallery/gallery.h"

namespace {

std::string Percent(const char* what, double position) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %d %%", what, static_cast<int>(std::lround(position * 100)));
  return text;
}

void BuildScrollBars(GalleryPage& page) {
  auto changes = std::make_shared<long>(0);
  // The bar is narrower than its caption: the caption spans the gap beside it.
  page.Caption("Vertical", 0.04, 0.10 - GalleryPage::CaptionHeight(), 0.25, 0.10);
  GLScrollBarV* vertical = page.Add<GLScrollBarV>("vertical", "", 0.06, 0.10, 0.16, 0.94);
  vertical->position = 0.25;
  vertical->thumbFraction = 0.2;
  vertical->pageStep = 0.1;
  vertical->ClampValues();
  page.Report("vertical", [vertical] {
    double l, t, r, b;
    vertical->GetThumbRect(l, t, r, b);
    return GalleryValue("position", vertical->position) + GalleryInt("dragging", vertical->dragging ? 1 : 0) +
           GalleryPoint(*vertical, "thumb", (l + r) / 2, (t + b) / 2);
  });

  GLScrollBarH* horizontal = page.Add<GLScrollBarH>("horizontal", "Horizontal", 0.26, 0.10, 0.94, 0.20);
  horizontal->position = 0.0;
  horizontal->thumbFraction = 0.15;
  horizontal->onChange.push_back([changes](double) { ++*changes; });
  horizontal->onDragEnd.push_back(nullptr);  // an empty slot is skipped
  page.Report("horizontal", [horizontal, changes] {
    double l, t, r, b;
    horizontal->GetThumbRect(l, t, r, b);
    return GalleryValue("position", horizontal->position) + GalleryInt("changes", *changes) +
           GalleryPoint(*horizontal, "thumb", (l + r) / 2, (t + b) / 2);
  });

  // Labels bound to the bars: the owner reads the position each frame.
  struct Binding : GLLabel {
    using GLLabel::GLLabel;
    GLScrollBarV* v = nullptr;
    GLScrollBarH* h = nullptr;
    void Draw(double a, double b, double c, double d, double ox, double oy) override {
      text = Percent("vertical", v->position) + "\n" + Percent("horizontal", h->position);
      GLLabel::Draw(a, b, c, d, ox, oy);
    }
  };
  auto* binding = page.Add<Binding>("readout", "Labels bound to the positions", 0.26, 0.34, 0.94, 0.54);
  binding->drawBackground = true;
  binding->v = vertical;
  binding->h = horizontal;
  binding->fitFontToHeight = false;
  binding->fontSize = 22;
  binding->maxLines = 2;
}

}  // namespace

GALLERY_FAMILY(30, "scroll", "Scroll bars", BuildScrollBars);
