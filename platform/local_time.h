#pragma once
// The wall-clock time in the user's time zone.

#include <string>

namespace platform {

// The current local time formatted with strftime rules (for example "%Y%m%d-%H%M%S").
// Safe to call from any thread.
std::string FormatLocalTime(const char* format);

}  // namespace platform
