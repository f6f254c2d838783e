#pragma once
// The rapid repository list pr-downloader is pointed at. pr-downloader reads
// its address from its environment, which any program of the user can read,
// so a user name and password written into the address stay with this
// program: pr-downloader gets the address without them.

#include <string>

#include "lobby/session/settings.h"

namespace palvestrine {

// Said wherever the address is shown when its credential stays behind.
inline constexpr const char* kRapidMasterCredentialKept =
    "its user name and password stay here: pr-downloader would read them from its environment";

struct RapidMaster {
  // What pr-downloader is handed; empty when it keeps its own repository.
  std::string url;
  // The address as written carried a user name or password.
  bool credentialKept = false;
  // Why the address cannot be used as written ("the rapid repository
  // address cannot be used as written: ..."): pr-downloader is then not run.
  std::string problem;
};

RapidMaster RapidMasterForTool(const Settings& settings);

}  // namespace palvestrine
