#pragma once
// The program's application object: restores the frame rate and window size
// from marvolund.ini, switches the framework's desktop shell off, adds the
// global keys (F10 quits, Ctrl with + or - steps the frame rate) and knows the
// per-user folders.

#include <filesystem>
#include <string>

#include "framework/core/app_base.h"

class PalvestrineWindow;

// The settings marvolund.ini holds.
struct AppIniSettings {
  int windowWidth = 1600;
  int windowHeight = 900;
  float rate = 120.0f;
};

// Applies the recognised lines of an ini text over `settings`: "rate" (clamped
// to 1..1000), "window_width" (at least 320) and "window_height" (at least
// 240). Comments, sections, unknown keys and bad numbers are skipped.
void ParseAppIni(const std::string& text, AppIniSettings& settings);
// The file's text: "[Marvolund]" and the three keys.
std::string FormatAppIni(int windowWidth, int windowHeight, float rate);

class MarvolundApp : public AppBase {
 public:
  MarvolundApp(const AppContext& context, bool windowsPlatform);
  ~MarvolundApp() override = default;

  void SetContext(const AppContext& context) override;
  AppContext GetContext() const override;
  bool Init() override;
  bool PostInit() override { return true; }
  void Shutdown() override;
  bool LoadConfig() override;
  bool SaveConfig() override;
  bool LoadProject(const std::string& path, std::string* error) override;
  bool Autosave(std::string* error) override;
  bool SaveProject(const std::string& path, std::string* error) override;
  void Update(double seconds) override;
  bool OnKey(int key, bool shift, bool ctrl, bool alt, bool repeat) override;
  const std::string& ProjectPath() const { return projectPath_; }

  // Per-user folders (nothing is created).
  static std::filesystem::path LocalDataDir();
  static std::filesystem::path RoamingConfigDir();
  static std::filesystem::path WineUserDir();
  static std::filesystem::path ConfigFilePath();

  const AppIniSettings& settings() const { return settings_; }
  PalvestrineWindow* lobbyWindow() const { return lobbyWindow_; }

 private:
  AppContext context_;
  std::string projectPath_;
  // The lobby window, owned by the window manager; forgotten at Shutdown.
  PalvestrineWindow* lobbyWindow_ = nullptr;
  bool windowsPlatform_ = false;
  AppIniSettings settings_;
  // Why marvolund.ini could not be read at start; while set it is never saved over.
  std::string unreadableIni_;
};

// The factory the core calls during start-up.
AppBase* CreateApp(const AppContext& context);
