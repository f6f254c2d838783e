// The gallery's window of the framework's own tool windows: they open from
// the top panel's start menu (Start, then Debug Console, Keybinds or Help),
// from its Logs and Keys buttons, or from the buttons here.
#include "framework/widgets/gl_button.h"
#include "framework/windows/ostrel.h"
#include "tools/gallery/gallery.h"

namespace {

void BuildToolWindows(GalleryPage& page) {
  GLWindow& window = page.Window();
  GLLabel* note =
      page.Caption("Start menu: Debug Console, Keybinds, Help. Window state: Save / Load.", 0.05, 0.04, 0.95, 0.24);
  note->wordWrap = true;
  struct Opener {
    const char* name;
    const char* caption;
    double y;
    bool (Ostrel::*toggle)();
  };
  const Opener openers[] = {
      {"console", "Debug Console", 0.3, &Ostrel::ToggleDebugConsole},
      {"keybinds", "Keybinds", 0.5, &Ostrel::ToggleKeybindEditor},
      {"help", "Help", 0.7, &Ostrel::ToggleHelpWindow},
  };
  for (const Opener& opener : openers) {
    auto* button = page.Add<GLButton>(opener.name, "", 0.2, opener.y, 0.8, opener.y + 0.14);
    button->caption = opener.caption;
    const auto toggle = opener.toggle;
    button->onClick.push_back([&window, toggle] {
      if (window.manager) (window.manager->*toggle)();
    });
  }
}

}  // namespace

GALLERY_FAMILY(90, "tools", "Tool windows", BuildToolWindows);
