#include <cstdio>

#include "app/startup.h"
#include "framework/core/core.h"
#include "framework/core/log.h"

int main(int argc, char** argv) {
  SetUpFolders(argc, argv);
  g_core = new Core();
  g_core->SetName("Marvolund");
  // The window and the main loop are not built yet: the program sets up its
  // folders and logs, says where the log is and ends.
  std::printf("Marvolund: folders and logs set up; session log %s\n", Log::GetFilePath().c_str());
  delete g_core;
  g_core = nullptr;
  return 0;
}
