#include "app/marvolund_app.h"

#include <SDL2/SDL.h>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/render/rend.h"
#include "framework/windows/ostrel.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/settings.h"
#include "lobby/session/user_folders.h"

namespace {

#ifdef _WIN32
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif

constexpr const char* kStandaloneError = "Marvolund standalone does not use project files";

}  // namespace

AppBase* CreateApp(const AppContext& context) { return new MarvolundApp(context, kWindowsBuild); }

MarvolundApp::MarvolundApp(const AppContext& context, bool windowsPlatform) : windowsPlatform_(windowsPlatform) {
  SetContext(context);
}

void MarvolundApp::SetContext(const AppContext& context) {
  context_ = context;
  context_.app = this;
}

AppContext MarvolundApp::GetContext() const { return context_; }

bool MarvolundApp::Init() {
  Core* core = context_.core;
  if (core) {
    core->SetName("Marvolund");
    core->SetLoadingStatus("Loading Marvolund config", 0.2);
  }
  palvestrine::SetWindowsPlatform(windowsPlatform_);
  LoadConfig();
  if (core) {
    core->Rate = settings_.rate;
    core->ClampRates();
  }
  CoreSDL* sdl = context_.sdl;
  if (sdl && sdl->window) {
    if (settings_.windowWidth > 0 && settings_.windowHeight > 0)
      SDL_SetWindowSize(sdl->window, settings_.windowWidth, settings_.windowHeight);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(sdl->window, &width, &height);
    if (width > 0 && height > 0) {
      sdl->width = sdl->windowedWidth = width;
      sdl->height = sdl->windowedHeight = height;
      if (context_.rend) context_.rend->Resize(width, height);
    }
  }
  Ostrel* ostrel = context_.ostrel;
  if (ostrel) {
    // No top panel and no status bar: the lobby window will fill the client area.
    ostrel->ShowTopPanel(false, false);
    ostrel->ShowStatusBar(false, false);
    ostrel->windows.clear();
    ostrel->zOrder.clear();
    // The window sits below its view: it is handed the view's maker here.
    // Its first work waits until the first frame is on the screen.
    auto window = std::make_unique<PalvestrineWindow>(1);
    window->viewMaker = AttachLobbyView;
    window->firstWorkAfterFirstFrame = true;
    // The settings file is written off the window's turn.
    window->client.SaveSettingsInBackground();
    lobbyWindow_ = window.get();
    ostrel->AdoptWindow(1, std::move(window));
    lobbyWindow_->SetFullWindowMode(true);
    lobbyWindow_->focused = true;
    ostrel->zOrder.insert(ostrel->zOrder.begin(), 1);
  }
  if (core) core->EndLoading();
  return ostrel != nullptr;
}

void MarvolundApp::Shutdown() { lobbyWindow_ = nullptr; }

bool MarvolundApp::LoadProject(const std::string& /*path*/, std::string* error) {
  if (error) *error = kStandaloneError;
  return false;
}

bool MarvolundApp::SaveProject(const std::string& /*path*/, std::string* error) {
  if (error) *error = kStandaloneError;
  return false;
}

bool MarvolundApp::Autosave(std::string* error) {
  if (error) error->clear();
  return true;
}

void MarvolundApp::Update(double /*seconds*/) {
  if (!lobbyWindow_) return;
  lobbyWindow_->x1 = -1.0;
  lobbyWindow_->y1 = 1.0;
  lobbyWindow_->x2 = 1.0;
  lobbyWindow_->y2 = -1.0;
  // The server is served at the loop's pace even while no frame is drawn.
  Core* core = context_.core;
  if (!core || core->IsLoading()) return;
  if (lobbyWindow_->Tick() && core->rend) core->rend->RequestFrame();
}

bool MarvolundApp::OnKey(int key, bool /*shift*/, bool ctrl, bool alt, bool repeat) {
  if (repeat) return false;
  if (key == SDLK_F10 && !ctrl && !alt) {
    if (context_.core) context_.core->running = false;
    return true;
  }
  if (!ctrl) return false;
  if (key != SDLK_EQUALS && key != SDLK_PLUS && key != SDLK_MINUS) return false;
  // Through the lobby window, so that its log page shows the new rate.
  if (lobbyWindow_) lobbyWindow_->StepFrameRate(key == SDLK_MINUS ? -1.0f : 1.0f);
  return true;
}

// The application's per-user folders follow the lobby's folder rules: the XDG
// folders on Linux, the Windows layout with the Windows switch on.
std::filesystem::path MarvolundApp::LocalDataDir() { return palvestrine::LocalDataDir(); }

std::filesystem::path MarvolundApp::RoamingConfigDir() { return palvestrine::RoamingConfigDir(); }

std::filesystem::path MarvolundApp::WineUserDir() {
  using namespace palvestrine;
  return WineUserHome(std::filesystem::path(".wine") / "drive_c" / "users" / WineUserName());
}

std::filesystem::path MarvolundApp::ConfigFilePath() { return RoamingConfigDir() / "marvolund.ini"; }
