#pragma once
// The core's input objects, each with its own header: the mouse, the keyboard
// and the joystick.

#include "framework/core/joystick.h"
#include "framework/core/keyboard.h"
#include "framework/core/mouse.h"
