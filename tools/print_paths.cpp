// Starts like the program (root, folders, options, core and logs), prints the
// resolved folder table and ends. For checking where the program reads and
// writes on this machine.

#include <cstdio>
#include <string>

#include "app/startup.h"
#include "framework/core/core.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"

namespace {

// Prints one name and value per line, the name padded to 20 columns so the values line up. The
// main function sets up the folders from the arguments, creates the core, reads each path through
// its getter and then deletes the core. It never calls the core's Init or main loop.
void Row(const char* name, const std::string& value) { std::printf("%-20s %s\n", name, value.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  // Comes before the getters, so the table shows the folders after the command line has been
  // applied.
  SetUpFolders(argc, argv);
  g_core = new Core();
  g_core->SetName("Marvolund");

  Row("project root", Paths::GetProjectRoot());
  Row("assets", Paths::GetAssetsDir());
  Row("runtime", Paths::GetRuntimeDir());
  Row("logs", Paths::GetLogsDir());
  Row("cache", Paths::GetCacheDir());
  Row("data", Paths::GetDataDir());
  Row("projects", Paths::GetProjectsDir());
  Row("audio envelope", Paths::GetAudioEnvelopeDir());
  Row("video thumbnails", Paths::GetVideoThumbnailsDir());
  Row("spring maps", Paths::GetSpringMapsDir());
  Row("map archives", Paths::GetArchivesDir());
  Row("recordings", Paths::GetRecordingsDir());
  Row("pictures", Paths::GetPicturesDir());
  Row("video file", Paths::GetVideoFile());
  Row("obj file", Paths::GetObjFile());
  Row("obj filter file", Paths::GetObjFilterFile());
  Row("menu json file", Paths::GetMenuJsonFile());
  Row("demo image file", Paths::GetDemoImageFile());
  Row("runtime image file", Paths::GetRuntimeImageFile());
  Row("font file", Paths::GetFontFile());
  Row("window state file", Paths::GetWindowStateFile());
  Row("app config file", Paths::GetAppConfigFile());
  Row("key bindings file", Paths::GetKeyBindingsFile());
  Row("info log file", Paths::GetInfoLogFile());
  Row("session log file", Log::GetFilePath());
  std::string sessions;
  // The parentheses matter, since + binds tighter than ?:. Sessions a and b print as "a b", and
  // with none the value stays empty.
  for (const std::string& s : Paths::GetWindowSessions()) sessions += (sessions.empty() ? "" : " ") + s;
  Row("window sessions", sessions);
  Row("windows", Paths::GetWindowsOption());
  int width = 0;
  int height = 0;
  Paths::GetWindowSize(width, height);
  Row("graphics preset", Paths::GetGfxPresetName());
  Row("window size", std::to_string(width) + "x" + std::to_string(height));

  // Deleted after the last row, so every value is read while the core exists.
  delete g_core;
  g_core = nullptr;
  return 0;
}
