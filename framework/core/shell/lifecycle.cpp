// The core's start-up and shutdown: the one place that creates the renderer
// and the window manager and wires them to the SDL host and the input objects.
#include <SDL2/SDL.h>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/job_system.h"
#include "framework/core/joystick.h"
#include "framework/core/keyboard.h"
#include "framework/core/mouse.h"
#include "framework/core/paths.h"
#include "framework/core/shell/console.h"
#include "framework/core/shell/loading_screen.h"
#include "framework/core/shell/tool_windows.h"
#include "framework/core/timer.h"
#include "framework/render/rend.h"
#include "framework/windows/ostrel.h"

namespace {

// The console commands' view of the services, installed while they exist.
CoreConsoleShell g_consoleView;

// Resize, keys, text and the pointer reach the renderer and the input objects;
// the renderer's frame reaches the window manager.
void WireServices(Core& core) {
  // The hooks hold the core by reference and test each service when called, not when wired,
  // because Destroy resets the services one by one while hooks may still be set.
  core.sdl->hooks.resize = [&core](int width, int height) {
    if (core.rend) core.rend->Resize(width, height);
  };
  core.sdl->hooks.exposed = [&core] {
    if (core.rend) core.rend->Invalidate();
  };
  core.sdl->hooks.key = [&core](const SDL_KeyboardEvent& key) {
    if (!core.keyboard) return;
    // SDL_Event is a union whose type overlaps the first field of the key event, so this copy also
    // fills in the type that HandleKeyEvent checks first.
    SDL_Event event{};
    event.key = key;
    core.keyboard->HandleKeyEvent(event);
  };
  core.sdl->hooks.text = [&core](const char* text) {
    if (core.keyboard) core.keyboard->HandleTextInput(text);
  };
  core.sdl->hooks.mouse = [&core](const SDL_Event& event) {
    if (core.mouse) core.mouse->HandleEvent(event);
  };
  core.rend->hooks.globalPan = [&core](double& x, double& y) {
    // Without a window manager x and y keep the values the caller passed in.
    if (!core.ostrel) return;
    x = core.ostrel->View().panX;
    y = core.ostrel->View().panY;
  };
  core.rend->hooks.compositeLayers = [&core](std::vector<CompositeLayer>& layers) {
    return core.ostrel && core.ostrel->CollectCompositeLayers(layers);
  };
  core.rend->hooks.culled = [&core](const std::vector<int>& ids) {
    if (core.ostrel) core.ostrel->ReportCulled(ids);
  };
  core.rend->hooks.drawLayer = [&core](int id, double x, double y) {
    if (core.ostrel) core.ostrel->DrawWindowLayer(id, x, y);
  };
  core.rend->hooks.afterLayers = [&core] {
    if (core.ostrel) core.ostrel->DrawSnapPreview();
  };
  // Drawn in this order, notifications end up over the shell overlay, and that over the top panel.
  core.rend->hooks.drawOverlays = [&core] {
    if (!core.ostrel) return;
    core.ostrel->DrawTopPanel();
    core.ostrel->DrawShellOverlay();
    core.ostrel->DrawNotifications();
  };
  core.loadingFrameHook = [&core] { DrawLoadingScreen(core); };
  core.windowTitleHook = [&core](const std::string& title) {
    if (core.sdl && core.sdl->window) SDL_SetWindowTitle(core.sdl->window, title.c_str());
  };
  SetConsoleShell(&g_consoleView);
}

}  // namespace

// Works in two phases: first every service is created and handed raw pointers to the ones it
// needs, then they are initialised in order. A failure returns false at once and leaves what was
// created in place; Destroy tests its pointers, so it can clean up after a partial start.
bool Core::Init() {
  Print("Core.Init()\n");
  ClampRates();

  sdl = MakeOwned<CoreSDL>();
  mouse = MakeOwned<Mouse>();
  rend = MakeOwned<Rend>();
  joystick = MakeOwned<Joystick>();
  keyboard = MakeOwned<Keyboard>();
  renderTimer = std::make_unique<Timer>();
  frameTimer = std::make_unique<Timer>();
  totalTimer = std::make_unique<Timer>();
  sleepTimer = std::make_unique<Timer>();
  updateTimer = std::make_unique<Timer>();
  jobs = MakeOwned<JobSystem>();
  jobs->SetMainThreadWake(&CoreSDL::Wake);
  jobs->Start(0);
  RendServices rendServices;
  rendServices.sdl = sdl.get();
  rendServices.mouse = mouse.get();
  rendServices.loadingStatus = [this](const char* text, double fraction) { SetLoadingStatus(text, fraction); };
  rend->Attach(rendServices);
  ostrel = MakeOwned<Ostrel>();
  OstrelServices services;
  services.core = this;
  services.sdl = sdl.get();
  services.rend = rend.get();
  services.mouse = mouse.get();
  services.toolWindows = BuiltInToolWindows();
  ostrel->Attach(services);
  // Needs both the SDL host and the renderer to exist, since it sets hooks on them without a
  // check.
  WireServices(*this);

  AppContext context;
  context.core = this;
  context.sdl = sdl.get();
  context.rend = rend.get();
  context.mouse = mouse.get();
  context.keyboard = keyboard.get();
  context.joystick = joystick.get();
  context.ostrel = ostrel.get();
  context.jobs = jobs.get();
  context.app = app.get();
  app.reset();
  // The factory runs before any service's Init, so an application's constructor gets valid
  // pointers to services that are not yet initialised; work that needs them ready belongs in its
  // own Init.
  if (createApp) app = AdoptOwned(createApp(context));
  if (!app) {
    Print("<Error> Core.Init() no application was created\n");
    return false;
  }

  // From here the order matters: the SDL host comes first and the application last, so its Init
  // finds every service initialised. The fractions passed along the way only grow, from 0.05 to
  // 0.2.
  if (!sdl->Init()) return false;
  SetLoadingStatus("Preparing renderer", 0.05);
  if (!joystick->Init()) return false;
  SetLoadingStatus("Preparing renderer", 0.1);
  if (!rend->Init()) return false;
  SetLoadingStatus("Preparing application", 0.15);
  if (!ostrel->Init()) return false;
  SetLoadingStatus("Preparing application", 0.2);
  if (!app->Init()) return false;
  // A false PostInit leaves the loading screen up until something ends it.
  if (app->PostInit()) EndLoading();
  return true;
}

// Takes things down in dependency order: jobs first, then saving, then the services, and the
// objects themselves last.
void Core::Destroy() {
  Print("Core.Destroy()\n");
  if (jobs) {
    jobs->Stop(false);
    // Callbacks are run while the application and windows they may refer to still exist.
    jobs->RunMainThreadCallbacks(0);
  }
  if (app) {
    app->Shutdown();
    app->SaveConfig();
  }
  // Has to precede CloseAllWindows, after which there would be no windows left to record.
  if (ostrel) ostrel->SaveWindowState(Paths::GetWindowStateFile());
  // The renderer is destroyed before the SDL host below, whose window it draws into.
  if (rend) rend->Destroy();
  if (ostrel) ostrel->CloseAllWindows();
  loadingFrameHook = nullptr;
  windowTitleHook = nullptr;
  // Removes the view only if it is still the installed one, so a shell set by someone else stays.
  if (GetConsoleShell() == &g_consoleView) SetConsoleShell(nullptr);
  if (sdl) sdl->Destroy();
  if (joystick) joystick->Destroy();
  // The application goes first because its context gave it raw pointers to the services. The SDL
  // host is released only after the renderer and window manager, which were handed pointers to it
  // as well.
  app.reset();
  rend.reset();
  ostrel.reset();
  jobs.reset();
  keyboard.reset();
  mouse.reset();
  joystick.reset();
  sdl.reset();
  renderTimer.reset();
  frameTimer.reset();
  totalTimer.reset();
  sleepTimer.reset();
  updateTimer.reset();
}
