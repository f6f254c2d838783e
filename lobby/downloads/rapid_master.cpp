/*
 * Picks the repository list address for pr-downloader: for one source the settings' own or else a
 * default, for any other an empty result, with a problem text when the address is unusable.
 */
#include "lobby/downloads/rapid_master.h"

#include "lobby/downloads/mirror_url.h"

namespace palvestrine {

RapidMaster RapidMasterForTool(const Settings& settings) {
  if (settings.rapid_repo_source != "dovrak") return {};
  const MirrorAddress address(settings.rapid_repo_master_url.empty() ? std::string(kDovrakMasterListUrl)
                                                                     : settings.rapid_repo_master_url);
  return {address.url, address.credential.present,
          address.problem.empty() ? std::string() : address.UnusableText("rapid repository")};
}

}  // namespace palvestrine
