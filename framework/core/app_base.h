#pragma once
// How the framework and the application meet: the services handed to the
// application, and the operations the core calls on it.

#include <string>

class AppBase;
class Core;
class CoreSDL;
class JobSystem;
class Joystick;
class Keyboard;
class Mouse;
class Ostrel;
class Rend;

// Non-owning pointers to the core's services; the ninth is the application
// itself (null while the factory runs, the application puts itself there).
struct AppContext {
  Core* core = nullptr;
  CoreSDL* sdl = nullptr;
  Rend* rend = nullptr;
  Mouse* mouse = nullptr;
  Keyboard* keyboard = nullptr;
  Joystick* joystick = nullptr;
  Ostrel* ostrel = nullptr;
  JobSystem* jobs = nullptr;
  AppBase* app = nullptr;
};

// The one application the core owns and drives.
class AppBase {
 public:
  AppBase() = default;
  virtual ~AppBase() = default;
  AppBase(const AppBase&) = delete;
  AppBase& operator=(const AppBase&) = delete;

  virtual void SetContext(const AppContext& context) = 0;
  virtual AppContext GetContext() const = 0;
  // False aborts start-up.
  virtual bool Init() = 0;
  // True ends the loading phase.
  virtual bool PostInit() = 0;
  virtual void Shutdown() = 0;
  virtual bool LoadConfig() = 0;
  virtual bool SaveConfig() = 0;
  virtual bool LoadProject(const std::string& path, std::string* error) = 0;
  virtual bool Autosave(std::string* error) = 0;
  virtual bool SaveProject(const std::string& path, std::string* error) = 0;
  virtual void ReservedHook1() {}
  virtual void ReservedHook2() {}
  // Once per frame with the seconds since the core was constructed.
  virtual void Update(double seconds) = 0;
  // A key that no window or widget took; true when handled.
  virtual bool OnKey(int key, bool shift, bool ctrl, bool alt, bool repeat) = 0;
};

// Creates the application from the core's services (defined by the program).
using AppFactory = AppBase* (*)(const AppContext& context);
