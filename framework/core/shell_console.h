#pragma once
// The console commands' view of the core's renderer (g_core->rend). The core
// installs one with SetConsoleShell for as long as its services exist.

#include "framework/core/console_shell.h"

class CoreConsoleShell : public ConsoleShell {
 public:
  std::optional<RendererState> Renderer() override;
  bool SetWireframe(bool on) override;
  std::optional<bool> ReloadShaders() override;
  // The renderer cannot load its runtime image yet, so a reload reports failure.
  std::optional<bool> ReloadTexture() override;
  // Not yet connected to the window manager: both report none.
  std::optional<SceneState> Scene() override;
  std::optional<WindowState> FocusedWindow() override;
};
