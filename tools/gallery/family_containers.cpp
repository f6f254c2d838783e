// Containers: a splitter with two labelled panes, and a panel laying out a
// row of buttons by weights and a fixed size, with Tab cycling over them.
#include <cstdio>
#include <memory>
#include <string>

#include "framework/widgets/gl_button.h"
#include "framework/widgets/gl_label.h"
#include "framework/widgets/gl_panel.h"
#include "framework/widgets/gl_splitter.h"
#include "framework/widgets/widget_styles.h"
#include "tools/gallery/gallery.h"

namespace {

// Makes one centred, coloured label for a splitter pane. It is created outside the page, so Init
// is called here, and the caller must pass the returned pointer on to an owner.
GLLabel* Pane(const char* text, float r, float g, float b) {
  auto* label = new GLLabel(0);
  label->Init();
  label->text = text;
  label->hAlign = 1;
  label->drawBackground = true;
  label->fitFontToHeight = false;
  label->fontSize = 22;
  *label->backgroundColor = GLColor(r, g, b, 1.0f);
  return label;
}

void BuildContainers(GalleryPage& page) {
  GLSplitter* splitter = page.Add<GLSplitter>("splitter", "Splitter, ratio 0.2 .. 0.8", 0.04, 0.10, 0.96, 0.46);
  splitter->minRatio = 0.2;
  splitter->maxRatio = 0.8;
  splitter->SetChildren(Pane("first", 0.16f, 0.26f, 0.42f), Pane("second", 0.30f, 0.22f, 0.36f), false);
  // The panes can be tracked only after SetChildren, because `first` and `second` are read here.
  page.Track("splitter.first", splitter->first.get());
  page.Track("splitter.second", splitter->second.get());
  page.Report("splitter", [splitter] {
    // Fetched anew for every report, so the divider's point follows the ratio as it is dragged.
    const SplitterLayout l = splitter->GetLayout();
    // The divider's middle, for a pointer to find.
    return GalleryValue("ratio", splitter->ratio) + GalleryInt("dragging", splitter->draggingDivider) +
           GalleryPoint(*splitter, "divider", (l.divider[0] + l.divider[2]) / 2, (l.divider[1] + l.divider[3]) / 2);
  });

  GLPanel* panel =
      page.Add<GLPanel>("panel", "Panel: weights 1 and 2, fixed 120 px; Tab cycles", 0.04, 0.58, 0.96, 0.94);
  Theme::StyleInsetPanel(panel);
  panel->autoLayoutAxis = 1;
  panel->autoLayoutEnabled = true;
  const char* names[3] = {"one", "two", "fixed"};
  std::vector<GLChildWindow*> order;
  // The key, 0 to 2, ties a button to its name and to the layout calls below; the second number,
  // 500 to 502, is passed along with it. Reordering the names means changing those layout calls
  // too.
  for (int key = 0; key < 3; ++key) {
    auto* button = panel->AddChild<GLButton>(key, 500 + key);
    button->caption = names[key];
    button->fontSize = 28;
    button->fitFontToHeight = false;
    Theme::StyleToggleButton(button);
    page.Track(std::string("panel.") + names[key], button);
    // The lambda copies the pointer, so each report stays with the button of its own loop pass.
    page.Report(std::string("panel.") + names[key],
                [button] { return GalleryInt("focused", button->focused ? 1 : 0); });
    // Buttons are collected as they are created, which makes the focus order one, two, fixed.
    order.push_back(button);
  }
  // Weights are relative: key 1 weighs twice as much as key 0, while key 2 has a size in pixels
  // and no weight.
  panel->SetAutoLayoutWeight(0, 1.0);
  panel->SetAutoLayoutWeight(1, 2.0);
  panel->SetAutoLayoutFixedPx(2, 120.0);
  panel->SetFocusOrder(order);
}

}  // namespace

GALLERY_FAMILY(40, "containers", "Splitter and panel", BuildContainers);
