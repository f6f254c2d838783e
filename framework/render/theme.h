#pragma once
// The built-in palette. Each accessor returns one process-wide colour, built on
// first use (thread-safe) and shared by every widget that copies from it.

#include "framework/render/gl_color.h"

namespace Theme {

GLColor& FocusColor();
GLColor& BrightTextColor();
GLColor& TextColor();
GLColor& PanelBackgroundColor();
GLColor& LightGreyColor();
GLColor& PaleBlueColor();
GLColor& SteelBlueColor();
GLColor& SlateColor();

// Notification-style level colours (1 info, 2 success, 3 warning, 4 error;
// anything else is neutral). Both fill `out` and return it.
GLColor& LevelAccentColor(int level, GLColor& out);
GLColor& LevelBackgroundColor(int level, GLColor& out);

}  // namespace Theme
