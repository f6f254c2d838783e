#pragma once
// Fetches through curl or wget under the built-in download's rules: http and
// https only, an https address never redirected to plain http, at most five
// redirects, a size cap for each kind of download, and the user name and
// password of a mirror never on a command line or in an environment that
// other local users can read, but in a private file the tool reads (curl's
// configuration; wget's .netrc in a private home), for the mirror's own
// host alone.

#include <cstdint>
#include <string>

#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/download_limits.h"
#include "lobby/downloads/mirror_url.h"

namespace palvestrine {

// The ways a file comes from a mirror, in the order they are chosen: curl
// when it is found, else wget, else the program's own download (libcurl).
// Every fetch chooses by ChooseFetchWay, so what holds for each of these
// holds for every fetch.
enum class FetchWay { Curl, Wget, Builtin };
inline constexpr FetchWay kFetchWays[] = {FetchWay::Curl, FetchWay::Wget, FetchWay::Builtin};
// `curl` and `wget` are the tools found ("" when not).
FetchWay ChooseFetchWay(const std::string& curl, const std::string& wget);
const char* FetchWayName(FetchWay way);

// The address a redirect leads to, `location` read against `from`
// (absolute, "//host/..", "/path" or relative); empty when it breaks the
// rules (not http or https, or from https to anything but https), with the
// reason in `refusal`.
std::string FollowRedirect(const std::string& from, const std::string& location, std::string& refusal);

// One fetch by a tool.
struct ToolFetch {
  // The tool's path, its own options, and the address last. The rules'
  // options are added here.
  CommandRun run;
  // The mirror's user name and password (MirrorAddress), for the address's
  // own scheme, host and port: a redirect elsewhere goes without them.
  AddressCredential credential;
  bool wget = false;  // otherwise curl
  DownloadLimit limit{0, ""};
  // The file the tool writes (watched against the cap); empty when it
  // writes to standard output.
  std::string outputFile;
};

// Removes the credential folders that fetches of a program that no longer
// runs (one killed mid-fetch) left in the cache; run once at start.
void RemoveStaleCredentialFiles();

// Runs the fetch. wget is told to follow no redirect itself: each one is
// checked against the rules and followed by running it again (at most five
// times). A refused address or redirect and credentials that cannot be
// passed safely end as Refused, a download over its cap as TooLarge, each
// with the note saying why.
CommandResult RunToolFetch(ToolFetch fetch);

}  // namespace palvestrine
