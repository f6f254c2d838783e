#pragma once
// The gallery's application object: opens one window per family (all, or
// those named with --family), sized to show their contents, prints the
// layout dump whenever it changes, opens the tool windows on the keys the
// start menu names (F1 help, F7 console, F8 key bindings) and quits on F10.

#include <string>
#include <vector>

#include "framework/core/app_base.h"
#include "tools/gallery/gallery.h"

struct GalleryOptions {
  // Families to open by name; empty opens all.
  std::vector<std::string> families;
  // When set: the fifth frame is written there as a PNG and the gallery quits.
  std::string snapshot;
};

class GalleryApp : public AppBase {
 public:
  GalleryApp(const AppContext& context, GalleryOptions options);
  ~GalleryApp() override;

  void SetContext(const AppContext& context) override { context_ = context; }
  AppContext GetContext() const override { return context_; }
  bool Init() override;
  bool PostInit() override;
  void Shutdown() override;
  bool LoadConfig() override { return true; }
  bool SaveConfig() override { return true; }
  bool LoadProject(const std::string&, std::string* error) override;
  bool Autosave(std::string* error) override;
  bool SaveProject(const std::string&, std::string* error) override;
  void Update(double seconds) override;
  bool OnKey(int key, bool shift, bool ctrl, bool alt, bool repeat) override;

 private:
  // The shell's panels: off, so the family windows share the whole screen.
  void ConfigureShell();
  // Tiles the family windows over the screen when the tiles are big enough
  // for their contents, else cascades them with the first family in front.
  void PlaceWindows();
  void PrintDumpIfChanged();
  void TakeSnapshot();

  AppContext context_;
  GalleryOptions options_;
  std::vector<GalleryPage*> pages_;
  std::string lastDump_;
  int framesDrawn_ = 0;
  long updates_ = 0;
};

// The snapshot was written (read after the core is gone).
bool GallerySnapshotWritten();

// The core's factory for the gallery, with the options main() read.
void SetGalleryOptions(const GalleryOptions& options);
AppBase* CreateGalleryApp(const AppContext& context);
