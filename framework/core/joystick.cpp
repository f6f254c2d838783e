#include "framework/core/joystick.h"

#include "framework/core/core.h"

Joystick::Joystick() { CorePrint("Joystick.Joystick()\n"); }

Joystick::~Joystick() = default;

bool Joystick::Init() {
  CorePrint("Joystick.Init() [stubbed on Windows]\n");
  deviceIndex = -1;
  deviceName.clear();
  axes.assign(static_cast<size_t>(axisCount), 0);
  buttonStates.assign(static_cast<size_t>(buttonCount), 0);
  return true;
}

void Joystick::Destroy() {
  CorePrint("Joystick.Destroy() [stubbed on Windows]\n");
  axes.clear();
  axes.shrink_to_fit();
  buttonStates.clear();
  buttonStates.shrink_to_fit();
}
