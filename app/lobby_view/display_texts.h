#pragma once
// Paths and programs as the Sync and Settings pages show them.

#include <filesystem>
#include <functional>
#include <string>

#include "lobby/content/content_records.h"
#include "lobby/session/settings.h"

namespace palvestrine {

// The weakly canonical form, else the absolute one, else the path as given;
// "" for an empty path.
std::string DisplayPath(const std::filesystem::path& path);

// The stored engine; else the first scanned engine that is an executable;
// else "(auto)".
std::string DefaultEngineDisplayText(const Settings& settings, const LocalContentDatabase& database);

// The pr-downloader a battle sync would run: a stored path as stored (even
// when missing); else what the downloads' own search finds; else "(PATH)".
std::string PrDownloaderDisplayText(const Settings& settings);

// A mirror address as the Settings page shows it: without its user name and
// password, and saying why it cannot be used when it cannot.
std::string MirrorAddressDisplayText(const std::string& written, const std::string& which);

// A text that is costly to find (it searches the file system), found again
// only when its key changes or when it was not asked for a while (the page
// that shows it was left and opened again).
class CachedText {
 public:
  static constexpr double kReopenSeconds = 0.5;
  const std::string& Get(const std::string& key, double now, const std::function<std::string()>& find);

 private:
  bool valid_ = false;
  std::string key_;
  double lastAsked_ = 0.0;
  std::string text_;
};

}  // namespace palvestrine
