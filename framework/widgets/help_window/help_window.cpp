// The help window's two panes: shortcuts on the left, what they do on the
// right, the right pane driving the scroll bar and the left one following it.
#include "framework/widgets/help_window/help_window.h"

#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/gl_splitter.h"
#include "framework/widgets/gl_text_area.h"
#include "framework/windows/gl_window.h"

namespace {

// Fills a window with two text panes and a scroll bar, or puts existing ones back to their start.
// With fresh set, FillHelpWindow adds a splitter and a bar to the window, creates and styles the
// panes, and links them: the bar is given to the right pane, and the left pane becomes its
// partner. Otherwise it looks the splitter and bar up again by the numbers 0 and 1 they were added
// with. SetRgb writes three channels, leaves the rest of the colour alone and skips a null colour.
void SetRgb(GLColor* colour, float r, float g, float b) {
  if (!colour) return;
  colour->r = r;
  colour->g = g;
  colour->b = b;
}

// Holds what both panes have in common; what differs between them, such as the links and texts, is
// set by FillHelpWindow after this call.
void StylePane(GLTextArea* pane) {
  pane->readOnly = true;
  pane->placeholder.clear();
  pane->margin = 8.0;
  pane->lineSpacing = 1.18;
  pane->drawBorder = false;
  SetRgb(pane->backgroundColor.get(), 0.08f, 0.1f, 0.16f);
  SetRgb(pane->textColor.get(), 0.92f, 0.95f, 1.0f);
  pane->firstRow = 0;
}

}  // namespace

// The adjacent literals join into one string with static storage, so the pointer stays valid and
// must not be freed. An entry is tied to its description by nothing but its line position in two
// separate strings: a line added or removed here shifts all later entries against the other pane.
const char* HelpShortcutText() {
  return "Function "
         "Keys\nF1\n\nAlt+F2\n\nAlt+F3\n\nF4\n\nF7\n\nF8\n\nF9\n\nAlt+F9\n\nCtrl+F9\n\nF10\n\nF11\n\nF12\n\nCtrl+"
         "F12\n\n\nEdit and View\nCtrl+Tab\nCtrl+Shift+Tab\nCtrl+T\n"
         "Ctrl+MouseWheel\nCtrl+F\nCtrl+Alt+Left/Right\nCtrl+Alt+Up\nCtrl+Alt+Down\nCtrl+0\n\nReset global pan and "
         "zoom\n\nMouse\nDrag titlebar\n\nDouble-click titlebar\n\n"
         "Top-left corner drag\n\nDrag window edge\n\nCtrl+T + drag\n\nCtrl+Middle drag\n\nStart button\n\nPanel task "
         "button\n\nRight-click\nvideo timeline\n\nDouble-click\n"
         "video timeline\n\nShift+Double-click\nvideo timeline\n\nCtrl+Double-click\nvideo timeline\n\nM / I / O / L / "
         "C\nfocus timeline\n\nDelete / Backspace\nfocus timeline\n\n"
         "Project window\n\nJobs window\n\nSpace / F / C\nfocus wave edit\n\nWheel / Middle drag\nwave "
         "edit\n\nShift+Left drag\nwave edit\n\n\nStatus Bar\n\n\n\nAlt+PgUp/PgDn\n"
         "Alt+Home/End\n";
}

// The leading newline leaves the first line empty beside the "Function Keys" heading, which puts
// "Toggle this help window" on the second line, next to F1.
const char* HelpDescriptionText() {
  return "\nToggle this help window\n\nSave window state\n\nLoad window state\n\nToggle debug overlay on the\nfocused "
         "target\n\nOpen debug console\n\nOpen keybind editor\n\n"
         "Toggle screen recording\n\nCycle screen recorder\naudio source\n\nToggle focused camera\nor video "
         "recording\n\nExit application\n\nToggle fullscreen\n\nSave screenshot\n"
         "\nSave focused camera or\nvideo frame\n\n\n\nCycle focus to next window\nCycle focus to previous "
         "window\nToggle child transform edit mode\nAdjust global UI zoom\n"
         "Toggle mini FPS viewport\nTile focused window\nleft/right\nMaximize focused window\nRestore "
         "maximized\nwindow\n\n\nMove GLWindow,\nsnap to edges/corners\n\n"
         "Toggle maximized /\nwindowed state\n\nMove borderless GLWindow\n\nResize GLWindow\n\nMove/resize child "
         "widgets\nwhere supported\n\nPan global UI\n\nOpen panel menu,\n"
         "launchers, and row controls\n\nRestore/focus minimized\nwindows\n\nToggle time control\naudio/ruler "
         "mode\n\nAdd/remove marker\nat cursor\n\nSet In point\nat cursor\n\n"
         "Set Out point\nat cursor\n\nMarker, In, Out, Loop,\nClear range\n\nRemove nearest\nmarker\n\nSave named "
         "ranges,\nreload them, export MKV clips\n\n"
         "Save/load project sessions,\nmedia source, clips, layout\n\nStore project media assets,\ndouble-click to "
         "load them\n\nMonitor cache builds,\nexports, and recorders\n\n"
         "Pause-play, fit view,\nclear selection\n\nZoom and pan\nwaveform view\n\nCreate selection\nrange\n\nThe "
         "global status bar shows\nTRANS, REC,\nAUD, CAP, Zoom,\n"
         "MX3D and MY3D.\n\nAdjust capture FPS\nAdjust perf update modulo";
}

void FillHelpWindow(GLWindow& help, bool fresh) {
  if (fresh) {
    auto* splitter = help.AddChild<GLSplitter>(0, 0);
    splitter->sx1 = 0.04;
    splitter->sy1 = 0.05;
    splitter->sx2 = 0.93;
    splitter->sy2 = 0.95;
    splitter->orientation = 0;
    // The starting ratio has to lie between the two limits below: 0.22 <= 0.3 <= 0.44.
    splitter->ratio = 0.3;
    splitter->minRatio = 0.22;
    splitter->maxRatio = 0.44;
    splitter->dividerPx = 10.0;
    splitter->drawBorder = false;
    SetRgb(splitter->dividerColor.get(), 0.18f, 0.26f, 0.42f);
    SetRgb(splitter->dividerHoverColor.get(), 0.34f, 0.48f, 0.76f);
    auto* bar = help.AddChild<GLScrollBarV>(1, 1);
    // The bar starts at 0.94, just right of the splitter's edge at 0.93, and shares its top and
    // bottom so the two line up.
    bar->sx1 = 0.94;
    bar->sy1 = 0.05;
    bar->sx2 = 0.97;
    bar->sy2 = 0.95;
    auto* left = new GLTextArea(0);
    auto* right = new GLTextArea(1);
    splitter->SetChildren(left, right, true);  // the splitter owns the panes
    StylePane(left);
    StylePane(right);
    left->active = false;
    right->SetScrollBar(bar);
    right->partner = left;
    left->SetText(HelpShortcutText(), false);
    right->SetText(HelpDescriptionText(), false);
    SetRgb(bar->trackColor.get(), 0.12f, 0.14f, 0.19f);
    SetRgb(bar->thumbColor.get(), 0.3f, 0.56f, 0.88f);
    SetRgb(bar->thumbHoverColor.get(), 0.48f, 0.72f, 1.0f);
    SetRgb(bar->borderColor.get(), 0.54f, 0.6f, 0.74f);
    bar->position = 1.0;
    bar->ClampValues();
    return;
  }
  auto* splitter = dynamic_cast<GLSplitter*>(help.FindChild(0));
  auto* bar = dynamic_cast<GLScrollBarV*>(help.FindChild(1));
  // Both are checked before anything changes, so a window whose children were replaced is left as
  // it was.
  if (!splitter || !bar) return;
  auto* left = dynamic_cast<GLTextArea*>(splitter->first.get());
  auto* right = dynamic_cast<GLTextArea*>(splitter->second.get());
  // Each pane is tested on its own, so one of another type does not stop the other from being
  // refilled.
  if (left) {
    left->SetText(HelpShortcutText(), false);
    left->firstRow = 0;
  }
  if (right) {
    right->SetText(HelpDescriptionText(), false);
    right->firstRow = 0;
    right->SetScrollBar(bar);
    // If the left pane was not found this stores null, which drops any earlier partner.
    right->partner = left;
  }
  bar->position = 1.0;
  bar->ClampValues();
}
