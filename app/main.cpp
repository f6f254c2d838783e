#include "app/marvolund_app.h"
#include "app/startup.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "lobby/session/settings.h"
#include "platform/heap_release.h"

int main(int argc, char** argv) {
  // Before any thread, child or library can see them.
  palvestrine::WithdrawCredentialsFromEnvironment();
  platform::SetHeapReturnPolicy();
  SetUpFolders(argc, argv);
  g_core = new Core();
  g_core->SetName("Marvolund");
  g_core->createApp = &CreateApp;
  g_core->heapReserve = MakeOwned<platform::HeapReserve>();
  int exitCode = 0;
  if (g_core->Init()) {
    g_core->MainLoop();
    g_core->Destroy();
  } else {
    g_core->Print("<Error> Marvolund Core.Init()\n");
    // Close the window at once rather than leave it standing until the process is gone.
    if (g_core->sdl) g_core->sdl->Destroy();
    exitCode = 1;
  }
  delete g_core;
  g_core = nullptr;
  return exitCode;
}
