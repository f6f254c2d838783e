// The search box: a panel with an input and a clear button.
#include "framework/widgets/gl_search_box.h"

#include "framework/widgets/gl_button.h"
#include "framework/widgets/gl_text_input.h"
#include "framework/widgets/widget_support.h"

using widgets::CopyRgb;
using widgets::CopyRgba;

// Builds a search field from a text input and a Clear button placed side by side in a panel. Init
// creates both children before styling, placing and wiring them, since the later steps reach
// through their pointers. Text lives in the input alone: its changes and submits are relayed to
// the box's own listeners, and the button empties it through ClearField. Render renews the
// placeholder and the layout each time, so the box's settings win over changes made to the
// children.
bool GLSearchBox::Init() {
  GLPanel::Init();
  drawFill = true;
  drawBorder = true;
  clipChildren = false;
  contentInset = 6.0;
  spacing = 6.0;
  CopyRgba(fillColor.get(), GLColor(0.05f, 0.08f, 0.14f, 0.96f));
  CopyRgba(borderColor.get(), GLColor(0.7f, 0.78f, 0.92f, 1.0f));
  input = AddChild<GLTextInput>(kInputKey, kInputId);
  clearButton = AddChild<GLButton>(kClearButtonKey, kClearButtonId);
  ApplyStyle();
  ApplyLayout();
  input->onChange.push_back([this](std::string value) { RelayChange(value); });
  input->onSubmit.push_back([this](std::string value) { NotifyTextListeners(submitListeners, value); });
  clearButton->onClick.push_back([this] { ClearField(); });
  return true;
}

// The child pointers are dropped before the base runs, so a method reached during its teardown
// finds null and skips them.
void GLSearchBox::Deinit() {
  input = nullptr;
  clearButton = nullptr;
  GLPanel::Deinit();
}

void GLSearchBox::ApplyStyle() {
  if (input) {
    input->placeholder = placeholder;
    input->borderWidth = 4.0;
    input->margin = 10.0;
    CopyRgb(input->backgroundColor.get(), 0.08f, 0.11f, 0.18f);
    CopyRgb(input->borderColor.get(), 0.52f, 0.62f, 0.78f);
    CopyRgb(input->textColor.get(), 0.97f, 0.98f, 1.0f);
    CopyRgb(input->placeholderColor.get(), 0.66f, 0.72f, 0.8f);
  }
  if (clearButton) {
    clearButton->caption = "Clear";
    clearButton->borderWidth = 4.0;
    clearButton->margin = 6.0;
    CopyRgb(clearButton->backgroundColor.get(), 0.22f, 0.26f, 0.36f);
    CopyRgb(clearButton->pressedBackgroundColor.get(), 0.92f, 0.56f, 0.18f);
    CopyRgb(clearButton->borderColor.get(), 0.68f, 0.76f, 0.92f);
    CopyRgb(clearButton->textColor.get(), 0.98f, 0.98f, 1.0f);
  }
}

void GLSearchBox::ApplyLayout() {
  // A gap of 0.02 of the content width between the field and the button.
  const auto place = [](GLChildWindow* widget, double l, double r) {
    // Render calls this too, when the children may not exist before Init or after Deinit.
    if (!widget) return;
    widget->sx1 = l;
    widget->sy1 = 0.0;
    widget->sx2 = r;
    widget->sy2 = 1.0;
  };
  // In a content area 300 pixels wide the field takes 249, the gap 6 and the button 45.
  place(input, 0.0, 0.83);
  place(clearButton, 0.85, 1.0);
}

void GLSearchBox::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  // Lets an owner change placeholder at any time without calling ApplyStyle.
  if (input && input->placeholder != placeholder) input->placeholder = placeholder;
  GLPanel::Draw(rx1, ry1, rx2, ry2, offsetX, offsetY);
}

void GLSearchBox::Render(double offsetX, double offsetY) {
  if (input) input->placeholder = placeholder;
  // Placing the children again undoes any change to their fractions, such as one from a
  // transform-mode drag.
  ApplyLayout();
  GLPanel::Render(offsetX, offsetY);
}

void GLSearchBox::SetText(const std::string& value, bool notify) {
  if (input) input->SetText(value, notify);
}

// Without an input, before Init or after Deinit, the text is empty.
std::string GLSearchBox::GetText() const { return input ? input->text : std::string(); }

void GLSearchBox::NotifyTextListeners(const TextCallbacks& list, const std::string& value) {
  InvokeTextCallbacks(list, value);
}

// Change listeners hear first, then the clear listeners if nothing is left. Deleting the last
// character by hand therefore counts as clearing, just as the button does.
void GLSearchBox::RelayChange(const std::string& value) {
  NotifyTextListeners(changeListeners, value);
  if (value.empty()) widgets::Invoke(clearListeners);
}

void GLSearchBox::ClearField() {
  if (!input) return;
  // Passing true asks the input to notify, which is the route by which RelayChange and the clear
  // listeners learn of it.
  input->SetText("", true);
  // Focus returns to the field so that typing can go on at once.
  input->focused = true;
  // The button's own click focused it; left focused, a Space typed next
  // would press Clear again.
  if (clearButton) clearButton->focused = false;
}
