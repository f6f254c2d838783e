// Buttons and toggle buttons: a push button counting its events, a bevelled
// one, a toggle, a themed toggle and a momentary one.
#include <memory>

#include "framework/widgets/gl_button.h"
#include "framework/widgets/widget_styles.h"
#include "tools/gallery/gallery.h"

namespace {

// Event totals shared by the handlers and the reports. Each lambda holds a shared_ptr copy, so the
// counts outlive the function that builds the page.
struct ButtonCounts {
  long clicks = 0;
  long releases = 0;
  long rightClicks = 0;
  long toggles = 0;
};

// Lays six widgets out in two columns, 0.04 to 0.46 and 0.54 to 0.96, and three rows starting at
// 0.10, 0.42 and 0.74. A new widget has to keep clear of these rectangles.
void BuildButtons(GalleryPage& page) {
  auto counts = std::make_shared<ButtonCounts>();
  GLButton* push = page.Add<GLButton>("push", "Push button", 0.04, 0.10, 0.46, 0.30);
  push->caption = "Press me";
  push->fontSize = 28;
  push->fitFontToHeight = false;
  push->onClick.push_back([counts] { ++counts->clicks; });
  push->onRelease.push_back([counts] { ++counts->releases; });
  push->onRightClick.push_back([counts] { ++counts->rightClicks; });
  push->onDoubleClick.push_back(nullptr);  // an empty slot is skipped
  // The report reads the button through a plain pointer, so the widget must live as long as the
  // page can run the report. The totals come from the handlers above, while `pressed` is the
  // button's state at that moment.
  page.Report("push", [push, counts] {
    return GalleryInt("clicks", counts->clicks) + GalleryInt("releases", counts->releases) +
           GalleryInt("right_clicks", counts->rightClicks) + GalleryInt("pressed", push->pressed ? 1 : 0);
  });

  GLButton* bevel = page.Add<GLButton>("bevel", "Bevel, wrapped", 0.54, 0.10, 0.96, 0.30);
  bevel->caption = "A caption that wraps over two lines";
  bevel->wordWrap = true;
  bevel->maxLines = 2;
  bevel->fontSize = 20;
  bevel->fitFontToHeight = false;
  bevel->bevel = true;
  bevel->bevelStyle = 4;
  bevel->bevelWidth = 3.0;

  GLToggleButton* toggle = page.Add<GLToggleButton>("toggle", "Toggle button", 0.04, 0.42, 0.46, 0.62);
  // The bool is ignored: each call adds one, whichever way the button went. The report therefore
  // shows the current state and the number of changes separately.
  toggle->onToggle.push_back([counts](bool) { ++counts->toggles; });
  page.Report("toggle", [toggle, counts] {
    return GalleryInt("checked", toggle->checked ? 1 : 0) + GalleryInt("toggles", counts->toggles);
  });

  GLToggleButton* themed = page.Add<GLToggleButton>("themed", "Themed toggle, no box", 0.54, 0.42, 0.96, 0.62);
  Theme::StyleToggleButton(themed);
  // Set after the theme's styling, so that this value stands whatever the styling chose.
  themed->showBox = false;
  themed->onCaption = "Enabled";
  themed->offCaption = "Disabled";
  // Called once both captions are assigned, so that it works from the new texts and not the
  // earlier ones.
  themed->RefreshCaption();
  page.Report("themed", [themed] { return GalleryInt("checked", themed->checked ? 1 : 0); });

  GLToggleButton* hold = page.Add<GLToggleButton>("momentary", "Momentary toggle", 0.04, 0.74, 0.46, 0.94);
  hold->momentary = true;
  hold->onCaption = "HELD";
  hold->offCaption = "HOLD";
  hold->RefreshCaption();
  page.Report("momentary", [hold] { return GalleryInt("checked", hold->checked ? 1 : 0); });

  // This button gets no handler and no report here, so its hover colour and alignment are there to
  // be looked at.
  GLButton* plain = page.Add<GLButton>("plain", "Hover colour", 0.54, 0.74, 0.96, 0.94);
  plain->caption = "Left";
  plain->textAlign = 1;
  plain->useHoverColor = true;
  plain->fontSize = 28;
  plain->fitFontToHeight = false;
}

}  // namespace

GALLERY_FAMILY(20, "buttons", "Buttons and toggle buttons", BuildButtons);
