/*
 * Formats a moment as local time.
 */
#include "platform/local_time.h"

#include <ctime>

namespace platform {

std::string FormatLocalTime(const char* format) { return FormatLocalTime(format, std::time(nullptr)); }

std::string FormatLocalTime(const char* format, std::time_t when) {
  std::tm parts{};
  if (!::localtime_r(&when, &parts)) return {};
  char buffer[128];
  // strftime gives 0 when the text and its terminator exceed the buffer, so the result is then
  // empty.
  const size_t n = std::strftime(buffer, sizeof buffer, format, &parts);
  return std::string(buffer, n);
}

}  // namespace platform
