#pragma once
// The joystick, which only holds empty state on this platform.

#include <string>
#include <vector>

class Joystick {
 public:
  Joystick();
  ~Joystick();
  Joystick(const Joystick&) = delete;
  Joystick& operator=(const Joystick&) = delete;

  // Allocates the empty state; always true.
  bool Init();
  void Update() {}
  void Destroy();

  int deviceIndex = 0;
  std::string deviceName;
  int axisCount = 8;
  int buttonCount = 12;
  std::vector<int> axes;
  std::vector<unsigned char> buttonStates;
};
