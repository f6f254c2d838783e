/*
 * Answers the console's renderer commands by forwarding them to the core's renderer. Each method
 * looks the renderer up again through CoreRenderer, so none holds a pointer that could outlive it.
 * A missing renderer shows as an empty optional, or as false from SetWireframe.
 */
#include "framework/core/shell_console.h"

#include "framework/core/core.h"
#include "framework/render/rend.h"

namespace {

Rend* CoreRenderer() { return g_core ? g_core->rend.get() : nullptr; }

}  // namespace

std::optional<ConsoleShell::RendererState> CoreConsoleShell::Renderer() {
  const Rend* rend = CoreRenderer();
  if (!rend) return std::nullopt;
  RendererState state;
  state.active = rend->ready;
  state.modern = rend->IsModernRendererAvailable();
  state.wireframe = rend->wireframe;
  state.blend = rend->blend;
  state.depth = rend->depthTest;
  state.ui = rend->uiSeconds;
  state.submit = rend->submitSeconds;
  state.swap = rend->swapSeconds;
  return state;
}

bool CoreConsoleShell::SetWireframe(bool on) {
  Rend* rend = CoreRenderer();
  if (!rend) return false;
  rend->SetWireframe(on);
  return true;
}

std::optional<bool> CoreConsoleShell::ReloadShaders() {
  Rend* rend = CoreRenderer();
  if (!rend) return std::nullopt;
  return rend->ReloadShaders();
}

// Two kinds of failure stay apart here: empty means there is no renderer, false means there is one
// but the reload did not happen.
std::optional<bool> CoreConsoleShell::ReloadTexture() {
  if (!CoreRenderer()) return std::nullopt;
  return false;
}

std::optional<ConsoleShell::SceneState> CoreConsoleShell::Scene() { return std::nullopt; }

std::optional<ConsoleShell::WindowState> CoreConsoleShell::FocusedWindow() { return std::nullopt; }
