// The debug console's widgets, their wiring to the model, its keys and the
// actions of its buttons.
#include "framework/widgets/debug_console/debug_console_window.h"

#include <SDL2/SDL_clipboard.h>
#include <SDL2/SDL_error.h>
#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_misc.h>
#include <SDL2/SDL_timer.h>

#include <chrono>
#include <cstdio>

#include "framework/core/ascii_text.h"
#include "framework/core/atomic_file.h"
#include "framework/core/paths.h"
#include "framework/widgets/gl_button.h"
#include "framework/widgets/gl_label.h"
#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/gl_search_box.h"
#include "framework/widgets/gl_text_area.h"
#include "framework/widgets/gl_text_input.h"
#include "framework/widgets/placed_widget.h"
#include "framework/widgets/widget_styles.h"

namespace {

// Builds the console's widgets and turns their events, keys and button presses into calls on the
// model, mostly followed by a forced Rebuild. Init creates the children, loads the remembered
// options and copies them into the toggles; from then on the toggle handlers copy the state back
// into model.options and save it. Draw polls the log with an unforced Rebuild before painting. The
// child pointers are null before Init and after Deinit, which is why the helpers check them.
constexpr const char* kSeverityCaptions[6] = {"Trace", "Debug", "Info", "Warn", "Error", "Crit"};

// Because captionsFollowState is off, the caption is kept in step by hand: once here for the
// initial state, then by the listener. The listener is added before those of Init, so the caption
// has already changed when they run.
void StyleToggle(GLToggleButton* toggle, const std::string& on, const std::string& off, bool initial) {
  Theme::StyleToggleButton(toggle);
  toggle->fontSize = 12;
  toggle->margin = 3.0;
  toggle->captionsFollowState = false;
  toggle->onCaption = on;
  toggle->offCaption = off;
  toggle->SetChecked(initial, false);
  toggle->caption = initial ? on : off;
  toggle->onToggle.push_back(
      [toggle](bool value) { toggle->caption = value ? toggle->onCaption : toggle->offCaption; });
}

void SetToggle(GLToggleButton* toggle, bool value) {
  if (!toggle) return;
  toggle->SetChecked(value, false);
  toggle->caption = value ? toggle->onCaption : toggle->offCaption;
}

// A toggle that does not exist counts as checked, so a window without widgets keeps the options
// read through this helper switched on.
bool Checked(const GLToggleButton* toggle) { return !toggle || toggle->checked; }

bool NoModifier(bool shift, bool ctrl, bool alt) { return !shift && !ctrl && !alt; }

}  // namespace

std::string FileUrlFor(const std::string& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '.' || b == '_' || b == '~' || b == '/';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[b >> 4];
      url += kHex[b & 15];
    }
  }
  return url;
}

uint64_t DebugConsoleWindow::Ticks() const { return SDL_GetTicks64(); }

bool DebugConsoleWindow::Init() {
  GLWindow::Init();
  name = "Debug Console";
  footerOn = true;
  footerHeight = 24.0;
  minWidth = 820.0;
  minHeight = 500.0;
  SetTitle("Engine log and command console");
  // Replaces the whole model, so options or history put into it before Init are lost.
  model = DebugConsoleModel(Paths::GetRuntimeDir() + "/state");

  searchBox = Placed(AddChild<GLSearchBox>(89301, 89301), 0.02, 0.035, 0.42, 0.095);
  searchBox->placeholder = "Search text, category, or severity";
  searchBox->changeListeners.push_back([this](const std::string& text) {
    model.SetSearchText(text);
    Rebuild(true);
  });
  logView = Placed(AddChild<GLTextArea>(89302, 89302), 0.02, 0.16, 0.965, 0.76);
  // The text area is hidden and inactive, yet still carries the wrap setting and the scroll bar
  // link. Draw calls DrawLogView for the log itself, after the window's own drawing.
  logView->active = logView->visible = false;
  logView->readOnly = true;
  logView->colorMarkup = 1;
  logView->alwaysShowScrollBar = true;
  logView->wordWrap = false;
  logView->fontSize = 15;
  logView->lineSpacing = 1.18;
  logView->margin = 8.0;
  logView->placeholder = "No log messages";
  scrollBar = Placed(AddChild<GLScrollBarV>(89303, 89303), 0.97, 0.16, 0.988, 0.76);
  logView->SetScrollBar(scrollBar);
  commandInput = Placed(AddChild<GLTextInput>(89304, 89304), 0.02, 0.78, 0.988, 0.845);
  commandInput->placeholder = "Enter command, e.g. help";
  commandInput->fontSize = 22;
  Theme::StyleTextInput(commandInput);
  commandInput->onSubmit.push_back([this](const std::string& text) { SubmitCommand(text); });
  statusLabel = Placed(AddChild<GLLabel>(89305, 89305), 0.02, 0.855, 0.988, 0.9);
  Theme::StyleLabel(statusLabel, false, true, 12);
  statusLabel->hAlign = 0;

  // Each row holds the address of a member pointer, so one loop can create the widget and store it
  // in the right field.
  struct ToggleRow {
    GLToggleButton** member;
    int id;
    double x1, x2;
    const char* on;
    const char* off;
    bool initial;
  };
  const ToggleRow toggles[] = {
      {&autoScrollToggle, 89306, 0.44, 0.515, "Auto", "Manual", true},
      {&pauseToggle, 89307, 0.525, 0.6, "Paused", "Live", false},
      {&timeToggle, 89308, 0.61, 0.685, "Time", "No Time", true},
      {&categoryToggle, 89309, 0.695, 0.76, "Cat", "No Cat", true},
      {&levelToggle, 89310, 0.77, 0.845, "Level", "No Level", true},
      {&wrapToggle, 89311, 0.855, 0.925, "Wrap", "No Wrap", false},
  };
  for (const ToggleRow& t : toggles) {
    *t.member = Placed(AddChild<GLToggleButton>(t.id, t.id), t.x1, 0.035, t.x2, 0.095);
    StyleToggle(*t.member, t.on, t.off, t.initial);
  }
  const double severityX[6][2] = {{0.02, 0.085}, {0.095, 0.16}, {0.17, 0.23},
                                  {0.24, 0.305}, {0.315, 0.38}, {0.39, 0.455}};
  // The index i is at once the severity, the caption's position, the option slot and the offset of
  // the id. The six ids run from 89312 to 89317, just below the first button's 89318, so a further
  // toggle here would need the button ids moved.
  for (int i = 0; i < 6; ++i) {
    GLToggleButton* t = AddChild<GLToggleButton>(89312 + i, 89312 + i);
    severityToggles[static_cast<size_t>(i)] = Placed(t, severityX[i][0], 0.105, severityX[i][1], 0.15);
    StyleToggle(t, kSeverityCaptions[i], kSeverityCaptions[i], true);
    t->onToggle.push_back([this, i](bool value) {
      model.options.severityEnabled[static_cast<size_t>(i)] = value;
      model.SaveOptions();
      Rebuild(true);
    });
  }
  // Pause and wrap are left out because they do more: pausing swaps the source of the entries and
  // is not written to the options, and wrapping must also reach the text area.
  for (GLToggleButton* t : {autoScrollToggle, timeToggle, categoryToggle, levelToggle}) {
    t->onToggle.push_back([this](bool) {
      OptionsFromToggles();
      model.SaveOptions();
      Rebuild(true);
    });
  }
  pauseToggle->onToggle.push_back([this](bool value) {
    model.SetPaused(value);
    // Forced, because switching between live log and snapshot can leave the newest sequence number
    // unchanged, and an unforced rebuild would then stop early.
    Rebuild(true);
  });
  wrapToggle->onToggle.push_back([this](bool value) {
    logView->wordWrap = value;
    logView->colorMarkup = 1;
    logView->firstRow = 1000000;
    OptionsFromToggles();
    model.SaveOptions();
    Rebuild(true);
  });

  struct ButtonRow {
    GLButton** member;
    int id;
    double x1, y1, x2, y2;
    const char* caption;
    void (DebugConsoleWindow::*action)();
  };
  const ButtonRow buttons[] = {
      {&categoryButton, 89318, 0.47, 0.105, 0.61, 0.15, "Cat: All", &DebugConsoleWindow::CycleCategory},
      {&resetFiltersButton, 89319, 0.625, 0.105, 0.76, 0.15, "Reset Filters", &DebugConsoleWindow::ResetFilters},
      {&clearButton, 89320, 0.775, 0.105, 0.835, 0.15, "Clear", &DebugConsoleWindow::ClearLog},
      {&copyLastButton, 89321, 0.02, 0.905, 0.13, 0.96, "Copy Last", &DebugConsoleWindow::CopyLast},
      {&copyAllButton, 89322, 0.145, 0.905, 0.245, 0.96, "Copy All", &DebugConsoleWindow::CopyAll},
      {&saveButton, 89323, 0.26, 0.905, 0.34, 0.96, "Save", &DebugConsoleWindow::SaveSnapshot},
      {&openFileButton, 89324, 0.355, 0.905, 0.475, 0.96, "Open File", &DebugConsoleWindow::OpenLogFile},
  };
  for (const ButtonRow& b : buttons) {
    GLButton* button = Placed(AddChild<GLButton>(b.id, b.id), b.x1, b.y1, b.x2, b.y2);
    *b.member = button;
    Theme::StyleToggleButton(button);
    button->caption = b.caption;
    button->fontSize = 12;
    button->margin = 3.0;
    // The action is copied out of the row, as the handler outlives the table, which is local to
    // Init.
    const auto action = b.action;
    button->onClick.push_back([this, action] { (this->*action)(); });
  }

  model.LoadHistory();
  // The options have to be loaded and copied into the toggles before the first Rebuild, because
  // Rebuild reads autoScroll back from its toggle and would replace the loaded value with the
  // initial one.
  model.LoadOptions();
  TogglesFromOptions();
  SyncFilterControls();
  SetStatus("Ready. Commands: help, clear, fps, renderer, quit.");
  Rebuild(true);
  // A file the console could not use is said where the player looks.
  if (!model.LoadProblem().empty()) SetStatus(model.LoadProblem());
  return true;
}

// The history is written first, from the model. The child pointers are dropped before the base
// class tears the window down, so a helper called from then on finds null instead of a stale
// widget.
void DebugConsoleWindow::Deinit() {
  model.SaveHistory();
  searchBox = nullptr;
  logView = nullptr;
  scrollBar = nullptr;
  commandInput = nullptr;
  statusLabel = nullptr;
  autoScrollToggle = pauseToggle = timeToggle = categoryToggle = levelToggle = wrapToggle = nullptr;
  severityToggles.fill(nullptr);
  categoryButton = resetFiltersButton = clearButton = copyLastButton = copyAllButton = saveButton = openFileButton =
      nullptr;
  GLWindow::Deinit();
}

void DebugConsoleWindow::OptionsFromToggles() {
  DebugConsoleOptions& o = model.options;
  o.autoScroll = Checked(autoScrollToggle);
  o.showTime = Checked(timeToggle);
  o.showCategory = Checked(categoryToggle);
  o.showLevel = Checked(levelToggle);
  // Unlike the other options, a missing wrap toggle means off.
  o.wordWrap = wrapToggle && wrapToggle->checked;
}

void DebugConsoleWindow::TogglesFromOptions() {
  const DebugConsoleOptions& o = model.options;
  SetToggle(autoScrollToggle, o.autoScroll);
  SetToggle(timeToggle, o.showTime);
  SetToggle(categoryToggle, o.showCategory);
  SetToggle(levelToggle, o.showLevel);
  SetToggle(wrapToggle, o.wordWrap);
  // The text area keeps its own wrap flag, which has to follow the toggle when options are loaded,
  // just as it does in the toggle's handler.
  if (logView && wrapToggle) logView->wordWrap = wrapToggle->checked;
}

void DebugConsoleWindow::SyncFilterControls() {
  for (size_t i = 0; i < 6; ++i) {
    GLToggleButton* t = severityToggles[i];
    if (!t) continue;
    t->SetChecked(model.options.severityEnabled[i], false);
    // Both states share one caption, so a severity toggle keeps its name whether it is on or off.
    t->onCaption = t->offCaption = t->caption = kSeverityCaptions[i];
  }
  if (categoryButton)
    categoryButton->caption =
        "Cat: " + (model.options.categoryFilter.empty() ? std::string("All") : model.options.categoryFilter);
}

void DebugConsoleWindow::SetStatus(const std::string& text) {
  if (statusLabel) statusLabel->text = text;
  SetTitle(text);
}

// The model raises statusChanged when it has composed a new counts line, and this takes it once.
// Without the flag, each rebuild would write the old counts line over messages such as "Saved
// ...".
void DebugConsoleWindow::ShowModelStatus() {
  if (!model.statusChanged) return;
  model.statusChanged = false;
  SetStatus(model.status);
}

// The model decides whether there is anything to do; when it returns false, the scroll position
// and status stay as they are. Auto-scroll therefore moves the bar just when the visible entries
// were rebuilt, not on each frame.
void DebugConsoleWindow::Rebuild(bool force) {
  model.options.autoScroll = Checked(autoScrollToggle);
  if (!model.Rebuild(force, Ticks())) return;
  if (scrollBar && model.options.autoScroll) scrollBar->position = 0.0;
  ShowModelStatus();
}

void DebugConsoleWindow::Draw(double offsetX, double offsetY) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  Rebuild(false);
  const auto t1 = Clock::now();
  GLWindow::Draw(offsetX, offsetY);
  DrawLogView(offsetX, offsetY);
  const auto t2 = Clock::now();
  const uint64_t now = Ticks();
  const double rebuildMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  const double renderMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
  // The report is itself a log entry and causes another rebuild, so the one-second gap keeps a
  // slow console from feeding itself a line per frame. A rebuild of 3 ms and a render of 6 ms add
  // up to 9 and are reported.
  if (rebuildMs + renderMs >= 8.0 && now - lastSlowReportTicks >= 1000) {
    lastSlowReportTicks = now;
    char line[160];
    std::snprintf(line, sizeof line, "DebugConsole render slow: rebuild=%fms render=%fms lines=%zu wrap=%s", rebuildMs,
                  renderMs, model.visibleEntries.size(), logView && logView->wordWrap ? "on" : "off");
    Log::Debug("Performance", line);
  }
}

bool DebugConsoleWindow::EventKeyPressed(int key, bool shift, bool ctrl, bool alt) {
  // These keys belong to the command line and act just while it has the focus. They are tested
  // before the base class sees them, so they win over the window's own handling.
  if (commandInput && commandInput->focused) {
    std::string line;
    if (key == SDLK_UP && NoModifier(shift, ctrl, alt)) {
      // The key is consumed even when the history has no line to offer, in which case the typed
      // text stays.
      if (model.HistoryUp(line)) commandInput->SetText(line, false);
      return true;
    }
    if (key == SDLK_DOWN && NoModifier(shift, ctrl, alt)) {
      if (model.HistoryDown(line)) commandInput->SetText(line, false);
      return true;
    }
    if (key == SDLK_TAB && NoModifier(shift, ctrl, alt)) {
      CompleteCommand();
      return true;
    }
    // F5 must come without modifiers, whereas Ctrl+R also works with Shift held.
    if ((key == SDLK_F5 && NoModifier(shift, ctrl, alt)) || (key == SDLK_r && ctrl && !alt)) {
      RepeatLastCommand();
      return true;
    }
  }
  // This shortcut stands outside the focus test, so it clears the log wherever the focus is in the
  // window.
  if (key == SDLK_l && ctrl && !alt) {
    ClearLog();
    return true;
  }
  return GLWindow::EventKeyPressed(key, shift, ctrl, alt);
}

void DebugConsoleWindow::SubmitCommand(const std::string& text) {
  // Blank input is dropped without touching the field. Trimming serves this test alone; the model
  // receives the text as typed.
  if (AsciiTrim(text).empty()) return;
  if (commandInput) commandInput->SetText("", false);
  model.Submit(text);
  Rebuild(true);
}

void DebugConsoleWindow::CompleteCommand() {
  if (!commandInput) return;
  std::string line = commandInput->text;
  // Complete may change the line in place, and its result says whether the log view needs a
  // rebuild. The field is written back just when the text differs.
  const bool listed = model.Complete(line);
  if (line != commandInput->text) commandInput->SetText(line, false);
  if (listed) Rebuild(true);
}

void DebugConsoleWindow::RepeatLastCommand() {
  if (model.history.empty()) return;
  SubmitCommand(model.history.back());
}

void DebugConsoleWindow::ClearLog() {
  model.ClearLog();
  Rebuild(true);
}

void DebugConsoleWindow::CycleCategory() {
  model.CycleCategory();
  SyncFilterControls();
  model.SaveOptions();
  Rebuild(true);
}

void DebugConsoleWindow::ResetFilters() {
  model.ResetFilters();
  // The model's search text is already empty here; this clears the box to match. The severity
  // toggles and category caption follow in SyncFilterControls.
  if (searchBox) searchBox->SetText("", false);
  SyncFilterControls();
  model.SaveOptions();
  Rebuild(true);
}

void DebugConsoleWindow::CopyLast() {
  if (model.visibleEntries.empty()) return;
  // The entries run from oldest to newest, so back() is the latest one that passes the filters.
  // The same fixed flags are used whatever columns the view shows.
  const std::string text = Log::FormatEntry(model.visibleEntries.back(), true, true, true, true);
  if (clipboard)
    clipboard(text);
  else
    SDL_SetClipboardText(text.c_str());
  SetStatus("Copied latest visible log entry");
}

void DebugConsoleWindow::CopyAll() {
  std::string text;
  // Takes the filtered and capped entries of the view, unlike SaveSnapshot, which writes the full
  // history. With no visible entries an empty string goes to the clipboard.
  for (const Log::Entry& e : model.visibleEntries) text += Log::FormatEntry(e, true, true, true, true) + "\n";
  if (clipboard)
    clipboard(text);
  else
    SDL_SetClipboardText(text.c_str());
  SetStatus("Copied visible log entries");
}

void DebugConsoleWindow::SaveSnapshot() {
  // The whole log, replaced in one step and private to the user like the log itself.
  const std::string path = Paths::GetLogsDir() + "/console-snapshot.log";
  std::string text;
  // Reads the live history even while the view is paused, and ignores the filters.
  for (const Log::Entry& e : Log::GetHistory()) text += Log::FormatEntry(e, true, true, true, true) + "\n";
  std::string error;
  if (WriteFileAtomic(path, text, &error, 0600))
    SetStatus("Saved " + path);
  else
    SetStatus("Could not save " + path + ": " + error);
}

void DebugConsoleWindow::OpenLogFile() {
  const std::string path = Log::GetFilePath();
  if (path.empty()) return;
  // The desktop's opener gets the file as one URL argument; no shell sees the path.
  const std::string url = FileUrlFor(path);
  std::string error;
  bool opened = false;
  if (urlOpener) {
    opened = urlOpener(url, error);
  } else {
    opened = SDL_OpenURL(url.c_str()) == 0;
    // SDL keeps one current error message, so it is fetched directly after the failed call, before
    // other SDL use can replace it.
    if (!opened) error = SDL_GetError();
  }
  if (opened) {
    SetStatus("Opening " + path);
  } else {
    SetStatus("Could not open " + path + ": " + error);
    // Logged as "Console", a category that the model's CycleCategory leaves out, so the entry
    // shows under "All" but cannot be picked by the category button.
    Log::Warning("Console", "Could not open " + path + ": " + error);
  }
}
