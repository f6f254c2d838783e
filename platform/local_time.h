#pragma once
// The wall-clock time in the user's time zone.

#include <ctime>
#include <string>

namespace platform {

// The current local time formatted with strftime rules (for example "%Y%m%d-%H%M%S").
// Safe to call from any thread.
std::string FormatLocalTime(const char* format);
// The same for the moment `when` (seconds since the epoch, as std::time gives).
std::string FormatLocalTime(const char* format, std::time_t when);

}  // namespace platform
