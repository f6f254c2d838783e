#pragma once
// The core and its window manager without a window, SDL video or OpenGL: what
// code reaches through g_core (Core::Print, notifications) in headless tests.
// Its folders and logs live under the given folder.

#include <filesystem>
#include <memory>
#include <string>

#include "framework/core/core.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/render/rend.h"
#include "framework/windows/ostrel.h"

namespace test {

class HeadlessCore {
 public:
  explicit HeadlessCore(const std::filesystem::path& folder) {
    Log::Shutdown();
    Log::ClearHistory();
    Paths::SetCreateDirectories(false);
    Paths::SetBaseDirs(folder.string(), (folder / "assets").string(), (folder / "local").string());
    const char* argv[] = {"marvolund"};
    Paths::Init(1, argv);
    core_ = std::make_unique<Core>();
    core_->ostrel = MakeOwned<Ostrel>();
    AttachServices();
    core_->ostrel->Init();
    g_core = core_.get();
  }
  ~HeadlessCore() {
    g_core = nullptr;
    core_.reset();
  }
  HeadlessCore(const HeadlessCore&) = delete;
  HeadlessCore& operator=(const HeadlessCore&) = delete;

  Core& core() { return *core_; }
  // Hands the core's present services to the window manager and the
  // renderer, as the core's start-up does; call again after giving the core another service.
  void AttachServices() {
    OstrelServices services;
    services.core = core_.get();
    services.sdl = core_->sdl.get();
    services.rend = core_->rend.get();
    services.mouse = core_->mouse.get();
    core_->ostrel->Attach(services);
    if (core_->rend) {
      RendServices rendServices;
      rendServices.sdl = core_->sdl.get();
      rendServices.mouse = core_->mouse.get();
      core_->rend->Attach(rendServices);
    }
  }
  Ostrel& ostrel() { return *core_->ostrel; }

 private:
  std::unique_ptr<Core> core_;
};

}  // namespace test
