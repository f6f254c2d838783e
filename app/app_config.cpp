// marvolund.ini: the frame rate and the window size, read at start-up and
// written at exit.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "app/marvolund_app.h"
#include "framework/core/ascii_text.h"
#include "framework/core/atomic_file.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "platform/regular_file.h"

namespace {

// Three short lines; anything this large is not the program's ini.
constexpr std::size_t kMaxIniBytes = 1u << 20;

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
  const std::string path = ConfigFilePath().string();
  const platform::FileContents read = platform::ReadRegularFile(path, kMaxIniBytes);
  if (read.status == platform::FileOpenStatus::kFailed) {
    unreadableIni_ = read.error;
    CorePrint("(WW) MarvolundApp::LoadConfig() %s; the defaults are used and the file is not saved over in this run\n",
              read.error.c_str());
  }
  if (read.status != platform::FileOpenStatus::kOpened) return false;
  ParseAppIni(read.bytes, settings_);
  return true;
}

bool MarvolundApp::SaveConfig() {
  const std::filesystem::path path = ConfigFilePath();
  if (!unreadableIni_.empty()) {
    CorePrint("(WW) MarvolundApp::SaveConfig() '%s' not saved: it could not be read at start (%s)\n", path.c_str(),
              unreadableIni_.c_str());
    return false;
  }
  int width = settings_.windowWidth;
  int height = settings_.windowHeight;
  if (context_.sdl) {
    // The windowed size, so that a full-screen run still stores a window size.
    width = std::max(context_.sdl->windowedWidth, 320);
    height = std::max(context_.sdl->windowedHeight, 240);
  }
  const float rate = context_.core ? context_.core->Rate : settings_.rate;
  // Replaced in one step under a fresh temporary name: a failed write keeps
  // the previous file, and a temporary file left by a crash is no obstacle.
  std::string why;
  if (WriteFileAtomic(path.string(), FormatAppIni(width, height, rate), &why, 0644)) return true;
  CorePrint("(WW) MarvolundApp::SaveConfig() '%s' not saved: %s\n", path.c_str(), why.c_str());
  return false;
}
