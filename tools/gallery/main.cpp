// ostrel-gallery: every widget of the framework in windows of their own.
//
//   ostrel-gallery [--family NAME]... [--snapshot out.png] [framework options, e.g. --window-size 1600x900]
//
// Runs until F10 or the window is closed; prints its layout dump on standard
// output (see gallery.h). Its folders: the program's root (the folder holding
// "assets" at or above the program) and, for logs and the window state,
// $XDG_DATA_HOME/ostrel-gallery (~/.local/share/ostrel-gallery).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/environment.h"
#include "framework/core/paths.h"
#include "framework/core/program_root.h"
#include "tools/gallery/gallery_app.h"

namespace {

std::string DataFolder() {
  std::string base = EnvironmentValueOr("XDG_DATA_HOME", "");
  if (base.empty()) base = (std::filesystem::path(EnvironmentValueOr("HOME", ".")) / ".local" / "share").string();
  return (std::filesystem::path(base) / "ostrel-gallery").string();
}

}  // namespace

int main(int argc, char** argv) {
  GalleryOptions options;
  bool sizeGiven = EnvironmentHasValue("OSTREL_WINDOW_SIZE");
  std::vector<const char*> frameworkArgs = {argc > 0 ? argv[0] : "ostrel-gallery"};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--family" && i + 1 < argc) {
      options.families.push_back(argv[++i]);
    } else if (arg == "--snapshot" && i + 1 < argc) {
      options.snapshot = argv[++i];
    } else if (arg == "--help") {
      std::printf("usage: ostrel-gallery [--family NAME]... [--snapshot out.png] [--window-size WxH]\nfamilies:");
      for (const GalleryFamily& family : GalleryFamilies()) std::printf(" %s", family.name.c_str());
      std::printf("\n");
      return 0;
    } else {
      if (arg == "--window-size") sizeGiven = true;
      frameworkArgs.push_back(argv[i]);
    }
  }
  SetGalleryOptions(options);

  const std::string root = FindProgramRoot(ProgramFile(argc, argv));
  Paths::SetCreateDirectories(false);
  Paths::SetBaseDirs(root, (std::filesystem::path(root) / "assets").string(), DataFolder());
  Paths::Init(static_cast<int>(frameworkArgs.size()), frameworkArgs.data());
  if (!sizeGiven) Paths::SetWindowSize(1600, 900);

  g_core = new Core();
  g_core->SetName("Ostrel gallery");
  g_core->Rate = 60.0f;
  g_core->createApp = &CreateGalleryApp;
  int exitCode = 0;
  if (g_core->Init()) {
    g_core->MainLoop();
    g_core->Destroy();
    if (!options.snapshot.empty() && !GallerySnapshotWritten()) exitCode = 1;
  } else {
    g_core->Print("<Error> Ostrel gallery Core.Init()\n");
    if (g_core->sdl) g_core->sdl->Destroy();
    exitCode = 1;
  }
  delete g_core;
  g_core = nullptr;
  return exitCode;
}
