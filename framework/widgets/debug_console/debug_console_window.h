#pragma once
// The framework's log viewer and command console (window 892): the newest
// log entries in coloured columns under a free-text, category and severity
// filter, a command line with history and completion, view options that are
// remembered, and buttons to copy, save and open the log. What it shows and
// remembers lives in DebugConsoleModel; this is its view.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/render/ttf.h"
#include "framework/widgets/debug_console/debug_console_model.h"
#include "framework/windows/gl_window.h"

class GLButton;
class GLLabel;
class GLScrollBarV;
class GLTextArea;
class GLSearchBox;
class GLTextInput;
class GLToggleButton;

// A file URL for a local path, every byte outside the unreserved set and '/'
// percent-encoded, so that no character of the path can act as syntax.
std::string FileUrlFor(const std::string& path);

class DebugConsoleWindow : public GLWindow {
 public:
  // Opens a URL with the desktop's handler; false with the reason.
  using UrlOpener = std::function<bool(const std::string& url, std::string& error)>;

  DebugConsoleWindow() = default;
  explicit DebugConsoleWindow(int windowId) : GLWindow(windowId) {}

  bool Init() override;
  void Deinit() override;
  void Draw(double offsetX, double offsetY) override;
  bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt) override;

  void Rebuild(bool force);
  void SetStatus(const std::string& text);
  void SyncFilterControls();
  void DrawLogView(double offsetX, double offsetY);

  void SubmitCommand(const std::string& text);
  void CompleteCommand();
  void RepeatLastCommand();
  void ClearLog();

  // The buttons' actions.
  void CycleCategory();
  void ResetFilters();
  void CopyLast();
  void CopyAll();
  void SaveSnapshot();
  void OpenLogFile();

  DebugConsoleModel model;
  // The opener of "Open File" (SDL's URL opener when empty; tests replace it).
  UrlOpener urlOpener;
  // The clipboard (SDL's when empty; tests replace it).
  std::function<void(const std::string&)> clipboard;

  GLSearchBox* searchBox = nullptr;
  GLTextArea* logView = nullptr;
  GLScrollBarV* scrollBar = nullptr;
  GLTextInput* commandInput = nullptr;
  GLLabel* statusLabel = nullptr;
  GLToggleButton* autoScrollToggle = nullptr;
  GLToggleButton* pauseToggle = nullptr;
  GLToggleButton* timeToggle = nullptr;
  GLToggleButton* categoryToggle = nullptr;
  GLToggleButton* levelToggle = nullptr;
  GLToggleButton* wrapToggle = nullptr;
  std::array<GLToggleButton*, 6> severityToggles{};
  GLButton* categoryButton = nullptr;
  GLButton* resetFiltersButton = nullptr;
  GLButton* clearButton = nullptr;
  GLButton* copyLastButton = nullptr;
  GLButton* copyAllButton = nullptr;
  GLButton* saveButton = nullptr;
  GLButton* openFileButton = nullptr;

  uint64_t lastSlowReportTicks = 0;
  // What the cached text runs were built for.
  uint64_t layoutRevision = 0;
  int layoutFirst = -1;
  int layoutEnd = -1;
  int layoutFontSize = 0;
  bool layoutShowTime = false;
  bool layoutShowLevel = false;
  bool layoutShowCategory = false;
  std::array<double, 4> layoutRect{};
  std::vector<TextRun> timeRuns;
  std::vector<TextRun> frameRuns;
  std::vector<TextRun> categoryRuns;
  std::array<std::vector<TextRun>, 6> levelRuns;
  std::array<std::vector<TextRun>, 6> messageRuns;

 private:
  // The model's options from the toggles and back.
  void OptionsFromToggles();
  void TogglesFromOptions();
  void ShowModelStatus();
  uint64_t Ticks() const;
};
