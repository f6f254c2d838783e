/*
 * Answers the console commands by reading the core's renderer and window manager afresh on each
 * call. Results are copied into plain state records, so a caller holds no pointer into the
 * services. A missing core or service gives an empty optional or false rather than an error.
 */
#include "framework/core/shell/console.h"

#include "framework/core/core.h"
#include "framework/render/rend.h"
#include "framework/windows/ostrel.h"

namespace {

Rend* CoreRenderer() { return g_core ? g_core->rend.get() : nullptr; }

Ostrel* CoreWindowManager() { return g_core ? g_core->ostrel.get() : nullptr; }

ConsoleShell::WindowState Describe(const GLWindow& window) {
  ConsoleShell::WindowState state;
  state.id = static_cast<unsigned long>(window.id);
  state.title = window.name;
  state.visible = window.visible;
  state.active = window.active;
  state.iconified = window.iconified;
  return state;
}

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

// Three outcomes: empty means there was no renderer to ask, while true or false is the renderer's
// own answer. ReloadTexture follows the same rule.
std::optional<bool> CoreConsoleShell::ReloadShaders() {
  Rend* rend = CoreRenderer();
  if (!rend) return std::nullopt;
  return rend->ReloadShaders();
}

std::optional<bool> CoreConsoleShell::ReloadTexture() {
  Rend* rend = CoreRenderer();
  if (!rend) return std::nullopt;
  return rend->ReloadTexture();
}

std::optional<ConsoleShell::SceneState> CoreConsoleShell::Scene() {
  const Ostrel* ostrel = CoreWindowManager();
  if (!ostrel) return std::nullopt;
  SceneState scene;
  scene.windows = ostrel->windows.size();
  scene.drawOrder = ostrel->zOrder.size();
  // A null window still adds a default record, so each entry of the window map is represented and
  // positions follow the map's order.
  for (const auto& [id, window] : ostrel->windows) scene.byId.push_back(window ? Describe(*window) : WindowState{});
  return scene;
}

std::optional<ConsoleShell::WindowState> CoreConsoleShell::FocusedWindow() {
  const Ostrel* ostrel = CoreWindowManager();
  // No window manager and no focused window end in the same empty result.
  const GLWindow* window = ostrel ? ostrel->FindFocusedWindow() : nullptr;
  if (!window) return std::nullopt;
  return Describe(*window);
}
