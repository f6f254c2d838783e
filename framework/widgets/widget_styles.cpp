// The theme's style operations on widgets.
#include "framework/widgets/widget_styles.h"

#include "framework/render/theme.h"
#include "framework/widgets/gl_button.h"
#include "framework/widgets/gl_label.h"
#include "framework/widgets/gl_panel.h"
#include "framework/widgets/gl_text_input.h"
#include "framework/widgets/widget_support.h"

using widgets::CopyRgb;
using widgets::CopyRgba;

namespace Theme {

// Writes the theme's look into existing widgets: metrics are assigned directly, colours are copied
// component by component through CopyRgb and CopyRgba. Those copies ignore a null target, so a
// widget whose colour object does not exist yet keeps none, and styling must follow the creation
// of its colours to take effect. Nothing is remembered between calls; a later call simply
// overwrites the fields it covers.
void StyleLabel(GLLabel* label, bool title, bool subtitle, int fontSize) {
  if (!label) return;
  label->hAlign = title ? 1 : 0;
  label->margin = title ? 8.0 : 10.0;
  // `title` wins when both flags are set, and `fontSize` counts only when neither is: title and
  // subtitle together give 18, neither with 12 gives 12.
  label->fontSize = title ? 18 : subtitle ? 14 : fontSize;
  label->drawBackground = true;
  label->drawBorder = true;
  label->borderWidth = 4.0;
  const GLColor background = title      ? GLColor(0.08f, 0.12f, 0.19f, 0.94f)
                             : subtitle ? GLColor(0.08f, 0.11f, 0.17f, 0.92f)
                                        : GLColor(0.09f, 0.12f, 0.18f, 0.92f);
  CopyRgba(label->backgroundColor.get(), background);
  CopyRgba(label->borderColor.get(), title ? TextColor() : GLColor(0.62f, 0.70f, 0.86f, 1.0f));
  CopyRgba(label->textColor.get(), BrightTextColor());
}

void ApplyToggleButtonColors(GLButton* button, const GLColor& off, const GLColor& on, const GLColor* border,
                             const GLColor* caption) {
  if (!button) return;
  button->borderWidth = 4.0;
  CopyRgba(button->backgroundColor.get(), off);
  CopyRgba(button->pressedBackgroundColor.get(), on);
  // The pointers are read only during the call, so a caller may pass the address of a temporary
  // colour.
  CopyRgba(button->borderColor.get(), border ? *border : TextColor());
  CopyRgba(button->textColor.get(), caption ? *caption : BrightTextColor());
}

void StyleToggleButton(GLButton* button) {
  // The two nulls select the default border and caption; the on colour is a lighter shade of the
  // off one, so a press shows by brightness.
  ApplyToggleButtonColors(button, GLColor(0.15f, 0.23f, 0.36f, 1.0f), GLColor(0.26f, 0.40f, 0.60f, 1.0f), nullptr,
                          nullptr);
}

void ApplyToggleAccentColors(GLToggleButton* button, const GLColor& first, const GLColor& second,
                             const GLColor* border) {
  if (!button) return;
  button->borderWidth = 4.0;
  // `first` goes to the checked state and `second` to the unchecked one, the reverse of the off,
  // on order in ApplyToggleButtonColors. The caption colour is not touched.
  CopyRgba(button->palette[GLToggleButton::PaletteChecked].get(), first);
  CopyRgba(button->palette[GLToggleButton::PaletteUnchecked].get(), second);
  CopyRgba(button->borderColor.get(), border ? *border : TextColor());
}

void StyleTextInput(GLTextInput* input) {
  if (!input) return;
  input->borderWidth = 4.0;
  input->margin = 8.0;
  const GLColor& text = BrightTextColor();
  CopyRgb(input->backgroundColor.get(), 0.10f, 0.14f, 0.21f);
  CopyRgb(input->borderColor.get(), 0.62f, 0.70f, 0.86f);
  CopyRgb(input->focusBorderColor.get(), 0.98f, 0.94f, 0.32f);
  // Passed as three components because CopyRgb leaves alpha alone; copying the whole colour would
  // overwrite the alpha the input already has.
  CopyRgb(input->textColor.get(), text.r, text.g, text.b);
  CopyRgb(input->placeholderColor.get(), 0.60f, 0.66f, 0.78f);
  CopyRgb(input->caretColor.get(), 1.0f, 0.90f, 0.28f);
  // The one colour here copied with its alpha: at 0.45 whatever lies beneath the selection still
  // shows through.
  CopyRgba(input->selectionColor.get(), GLColor(0.24f, 0.48f, 0.84f, 0.45f));
}

void StylePanel(GLPanel* panel) {
  if (!panel) return;
  CopyRgba(panel->fillColor.get(), PanelBackgroundColor());
  CopyRgba(panel->borderColor.get(), TextColor());
}

void StyleInsetPanel(GLPanel* panel) {
  if (!panel) return;
  CopyRgba(panel->fillColor.get(), GLColor(0.06f, 0.08f, 0.13f, 0.96f));
  CopyRgba(panel->borderColor.get(), TextColor());
}

void TableBorderHook(GLColor* /*border*/, bool /*active*/) {}

}  // namespace Theme
