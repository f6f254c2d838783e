/*
 * Turns stored settings and search results into text for display, with a fixed placeholder where
 * no engine or downloader is found. Paths go through one function that falls back to simpler forms
 * instead of throwing, and a small cache spares repeated costly lookups.
 */
#include "app/lobby_view/display_texts.h"

#include <system_error>

#include "lobby/content/engine_files.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/downloads/mirror_url.h"

namespace palvestrine {

std::string DisplayPath(const std::filesystem::path& path) {
  if (path.empty()) return {};
  std::error_code ec;
  std::filesystem::path shown = std::filesystem::weakly_canonical(path, ec);
  // Each call resets ec, so the next test sees only the failure of this attempt.
  if (ec) shown = std::filesystem::absolute(path, ec);
  if (ec) shown = path;
  return shown.string();
}

std::string DefaultEngineDisplayText(const Settings& settings, const LocalContentDatabase& database) {
  if (!settings.engine_executable.empty()) return DisplayPath(settings.engine_executable);
  for (const EngineRecord& engine : database.engines)
    if (IsExecutableFile(engine.executable)) return DisplayPath(engine.executable);
  return "(auto)";
}

std::string MirrorAddressDisplayText(const std::string& written, const std::string& which) {
  const MirrorAddress mirror(written);
  if (mirror.problem.empty()) return mirror.url;
  return mirror.url + " (" + mirror.UnusableText(which) + ")";
}

std::string PrDownloaderDisplayText(const Settings& settings) {
  if (!settings.pr_downloader_executable.empty()) return DisplayPath(settings.pr_downloader_executable);
  const std::string found = FindPrDownloader(settings);
  return found.empty() ? "(PATH)" : DisplayPath(found);
}

const std::string& CachedText::Get(const std::string& key, double now, const std::function<std::string()>& find) {
  // The time limit counts from the last call, not the last search: a page asking each frame keeps
  // its text, while a pause over 0.5 seconds, a clock that went back or a new key searches again.
  if (!valid_ || key != key_ || now - lastAsked_ > kReopenSeconds || now < lastAsked_) {
    text_ = find();
    key_ = key;
    valid_ = true;
  }
  lastAsked_ = now;
  return text_;
}

}  // namespace palvestrine
