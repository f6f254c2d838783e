#pragma once
// The built-in tool windows the window manager opens from its top panel:
// the debug console, the key-binding editor and the help window's panes.

#include "framework/windows/ostrel.h"

ToolWindowBuilders BuiltInToolWindows();
