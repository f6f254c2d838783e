#pragma once
// What a pr-downloader run that did not finish leaves half made in the folder
// it installs into: a rapid package whose pool never came (the game then
// looks installed but cannot load), a partial pool file, an engine or map
// that stopped arriving. Noted before the run, taken back after it.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace palvestrine {

class PrDownloaderLeftovers {
 public:
  // Notes what the content folders of `writeDir` hold before the run.
  explicit PrDownloaderLeftovers(std::filesystem::path writeDir);

  // Removes what was added to those folders since, and the partial pool
  // files (".tmp") written since; each removal is logged.
  void RemoveAdded(std::vector<std::string>& log) const;

 private:
  std::filesystem::path writeDir_;
  std::filesystem::file_time_type start_;
  std::vector<std::set<std::string>> before_;  // per content folder
};

}  // namespace palvestrine
