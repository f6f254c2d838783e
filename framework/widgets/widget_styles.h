#pragma once
// The theme's style operations on widgets: palette colours and fixed metrics
// copied into a widget's own colour objects (never replaced). Each does
// nothing for a null widget.

#include "framework/render/gl_color.h"

class GLButton;
class GLLabel;
class GLPanel;
class GLTextInput;
class GLToggleButton;

namespace Theme {

// A title (centred, 18 px, margin 8), a subtitle (14 px) or plain text of
// `fontSize`, with background, outline and bright text.
void StyleLabel(GLLabel* label, bool title, bool subtitle, int fontSize);
// ApplyToggleButtonColors with the theme's off and on backgrounds.
void StyleToggleButton(GLButton* button);
// Border width 4; background `off`, pressed background `on`; border `border`
// (TextColor when null) and caption `caption` (BrightTextColor when null).
void ApplyToggleButtonColors(GLButton* button, const GLColor& off, const GLColor& on, const GLColor* border,
                             const GLColor* caption);
// Border width 4; the toggle's checked and unchecked backgrounds; border as above.
void ApplyToggleAccentColors(GLToggleButton* button, const GLColor& first, const GLColor& second,
                             const GLColor* border);
// Border width 4 and margin 8; the theme's field colours (alpha kept) and a
// translucent selection.
void StyleTextInput(GLTextInput* input);
// The panel's fill and border: the theme's panel background and text colour.
void StylePanel(GLPanel* panel);
// The same two, darker: an inset panel.
void StyleInsetPanel(GLPanel* panel);
// Called by a table just before it draws its border; the theme changes nothing.
void TableBorderHook(GLColor* border, bool active);

}  // namespace Theme
