#pragma once
// Fetching one engine archive and checking it against what its release
// lists of it before it takes its name.

#include <filesystem>
#include <string>
#include <vector>

#include "lobby/downloads/download_text.h"
#include "lobby/downloads/engine_release_metadata.h"
#include "lobby/downloads/mirror_url.h"

namespace palvestrine {

// Engines come over https; plain http only from a mirror the user set to it.
struct EngineUrlPolicy {
  bool allowHttp = false;
  bool Allows(const std::string& url) const;
};

// Fetches one archive into `file` (through a temporary name beside it, with
// curl, else wget, else the built-in download, under an engine archive's
// cap) and checks it: its size and sha256 checksum when its release lists
// them (`asset`), its signature otherwise. A failed or implausible archive
// leaves no file; `failure` says why when there is a reason to give, and
// `refused` tells an archive that does not match its release. `credential`
// is the engine mirror's, for an address on it.
bool FetchEngineArchive(const std::string& url, const std::filesystem::path& file, const ReleaseAsset* asset,
                        const EngineUrlPolicy& policy, const std::string& curl, const std::string& wget,
                        std::vector<std::string>& log, FetchFailure& failure, bool& refused,
                        const AddressCredential& credential = {});

}  // namespace palvestrine
