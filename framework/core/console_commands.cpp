#include "framework/core/log.h"

// The built-in console commands (help, clear, quit, version, ...) are registered
// here. They arrive together with the console; until then the registry starts
// empty and commands registered by other code work as usual.
void Log::RegisterBuiltinCommandsUnlocked() {}
