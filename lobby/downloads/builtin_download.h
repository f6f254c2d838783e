#pragma once
// The download the program does itself (libcurl) when neither curl nor wget
// is there, and the check that a downloaded content archive is plausible.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lobby/downloads/download_limits.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/mirror_url.h"

namespace palvestrine {

// Whether a downloaded file looks like the map archive its name says, when
// it names a one-file archive the engine reads (IsOneFileArchive,
// LooksLikeItsArchiveKind); other files (an index page, an engine archive,
// checked by its own rule) pass unchecked. `nameForType` gives the
// extension, `file` the bytes.
bool IsPlausibleContentFile(const std::filesystem::path& file, const std::string& nameForType);

// Fetches `url` (http or https; certificates and host names checked, at most
// five redirects, never from https down to http) into a temporary file
// beside `target`, and renames it into place only when the transfer is
// complete and the file plausible. Progress in whole percent goes to
// `progress` (when set) each time it changes. On failure no file is left and
// the reason is appended to `log` (and, in plain words for the player, put in
// `failure` when given). A body larger than `limit` is refused (as soon as
// its announced length says so, else when it grows past the cap); one
// shorter than its announced length is never kept. The mirror's
// `credential` goes to libcurl apart from the address, which holds none, and
// only to the address's own host.
bool DownloadFileBuiltin(const std::string& url, const std::filesystem::path& target, std::vector<std::string>& log,
                         const std::function<void(int)>& progress, const DownloadLimit& limit,
                         FetchFailure* failure = nullptr, const AddressCredential& credential = {});

}  // namespace palvestrine
