/*
 * Keeps a placeholder joystick: Init and Destroy log the SDL platform name, then size or release
 * the state vectors, and no device is opened.
 */
#include "framework/core/joystick.h"

#include <SDL2/SDL_platform.h>

#include "framework/core/core.h"

Joystick::Joystick() { CorePrint("Joystick.Joystick()\n"); }

Joystick::~Joystick() = default;

bool Joystick::Init() {
  CorePrint("Joystick.Init() [stubbed on %s]\n", SDL_GetPlatform());
  deviceIndex = -1;
  deviceName.clear();
  // The default counts give 8 zeroed axes and 12 zeroed buttons.
  axes.assign(static_cast<size_t>(axisCount), 0);
  buttonStates.assign(static_cast<size_t>(buttonCount), 0);
  return true;
}

void Joystick::Destroy() {
  CorePrint("Joystick.Destroy() [stubbed on %s]\n", SDL_GetPlatform());
  axes.clear();
  axes.shrink_to_fit();
  buttonStates.clear();
  buttonStates.shrink_to_fit();
}
