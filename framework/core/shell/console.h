#pragma once
// The console commands' view of the core's renderer (g_core->rend). The core
// installs one with SetConsoleShell for as long as its services exist.

#include "framework/core/console_shell.h"

class CoreConsoleShell : public ConsoleShell {
 public:
  std::optional<RendererState> Renderer() override;
  bool SetWireframe(bool on) override;
  std::optional<bool> ReloadShaders() override;
  std::optional<bool> ReloadTexture() override;
  // The window manager's windows and draw order; none without a window manager.
  std::optional<SceneState> Scene() override;
  std::optional<WindowState> FocusedWindow() override;
};
