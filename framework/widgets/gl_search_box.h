#pragma once
// A filter field: a panel holding a one-line input on the left and a "Clear"
// button on the right. The field's changes, submissions and clearings are
// passed on to the box's own listener lists, which owners append to. The
// placeholder may be set after Init: it reaches the input at the next draw.

#include <functional>
#include <string>
#include <vector>

#include "framework/widgets/gl_panel.h"
#include "framework/widgets/text_widget_support.h"

class GLButton;
class GLTextInput;

class GLSearchBox : public GLPanel {
 public:
  using ClearListener = std::function<void()>;

  // Widget ids and panel keys of the two inner widgets.
  static constexpr int kInputId = 26000;
  static constexpr int kClearButtonId = 26001;
  static constexpr int kInputKey = 0;
  static constexpr int kClearButtonKey = 1;

  GLSearchBox() = default;
  explicit GLSearchBox(int childId) : GLPanel(childId) {}
  ~GLSearchBox() override = default;

  // The panel's look, the input and the button, their style, rects and wiring.
  bool Init() override;
  // Forgets the inner widgets, which the panel then deletes.
  void Deinit() override;
  // The placeholder copied into the input first.
  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
  void Render(double offsetX, double offsetY) override;

  void ApplyStyle();
  void ApplyLayout();
  // The input's SetText (cut to its limit; notify calls the listeners).
  void SetText(const std::string& value, bool notify);
  std::string GetText() const;
  // Each listener in order with the text; an empty slot is skipped.
  static void NotifyTextListeners(const TextCallbacks& list, const std::string& value);

  std::string placeholder = "Search...";
  TextCallbacks changeListeners;
  TextCallbacks submitListeners;
  std::vector<ClearListener> clearListeners;
  GLTextInput* input = nullptr;
  GLButton* clearButton = nullptr;

 private:
  void RelayChange(const std::string& value);
  void ClearField();
};
