// marvolund.ini: the frame rate and the window size, read at start-up and
// written at exit.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/marvolund_app.h"
#include "framework/core/ascii_text.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "platform/durable_file.h"

namespace {

// The leading number of the text; false when it starts with none or is out of range.
bool LeadingFloat(const std::string& text, float& value) {
  errno = 0;
  char* end = nullptr;
  const float parsed = std::strtof(text.c_str(), &end);
  if (end == text.c_str() || errno == ERANGE || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool LeadingInt(const std::string& text, int& value) {
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

void ParseAppIni(const std::string& text, AppIniSettings& settings) {
  std::istringstream lines(text);
  std::string raw;
  while (std::getline(lines, raw)) {
    const std::string line = AsciiTrim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = AsciiTrim(line.substr(0, equals));
    const std::string value = AsciiTrim(line.substr(equals + 1));
    if (key == "rate") {
      float rate = 0.0f;
      if (LeadingFloat(value, rate)) settings.rate = std::clamp(rate, 1.0f, 1000.0f);
    } else if (key == "window_width") {
      int width = 0;
      if (LeadingInt(value, width)) settings.windowWidth = std::max(width, 320);
    } else if (key == "window_height") {
      int height = 0;
      if (LeadingInt(value, height)) settings.windowHeight = std::max(height, 240);
    }
  }
}

std::string FormatAppIni(int windowWidth, int windowHeight, float rate) {
  std::ostringstream text;
  text << "[Marvolund]\n"
       << "window_width=" << windowWidth << "\n"
       << "window_height=" << windowHeight << "\n"
       << "rate=" << rate << "\n";
  return text.str();
}

bool MarvolundApp::LoadConfig() {
  std::ifstream file(ConfigFilePath());
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  ParseAppIni(text.str(), settings_);
  return true;
}

bool MarvolundApp::SaveConfig() {
  const std::filesystem::path path = ConfigFilePath();
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  int width = settings_.windowWidth;
  int height = settings_.windowHeight;
  if (context_.sdl) {
    // The windowed size, so that a full-screen run still stores a window size.
    width = std::max(context_.sdl->windowedWidth, 320);
    height = std::max(context_.sdl->windowedHeight, 240);
  }
  const float rate = context_.core ? context_.core->Rate : settings_.rate;
  // Replaced in one step: a failed write keeps the previous file.
  return platform::ReplaceFileWith(path.string(), path.string() + ".tmp", FormatAppIni(width, height, rate), 0644,
                                   nullptr);
}
