#include "lobby/downloads/tool_transfer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "framework/core/ascii_text.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/mirror_url.h"
#include "lobby/downloads/stop_flag.h"
#include "lobby/session/user_folders.h"
#include "platform/private_folder.h"
#include "platform/process_status.h"
#include "platform/regular_file.h"
#include "platform/unique_name.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

// "scheme://host[:port]" of an absolute address.
std::string OriginOf(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return {};
  const size_t end = url.find_first_of("/?#", start + 3);
  return url.substr(0, end);
}

fs::path CredentialsFolder() { return UserCacheDir() / "credentials"; }

// A value in double quotes with '\' and '"' escaped: curl's configuration
// and wget's .netrc read it back whole, blanks, '#' and all.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The host of an absolute address, without its port or an IPv6 literal's
// brackets: the machine a .netrc names.
std::string HostOf(const std::string& url) {
  const std::string origin = OriginOf(url);
  const size_t start = origin.find("://");
  if (start == std::string::npos) return {};
  std::string host = origin.substr(start + 3);
  if (StartsWith(host, "[")) return host.substr(1, host.find(']') - 1);
  return host.substr(0, host.find(':'));
}

// A private folder of one fetch holding the credential in the tool's own
// syntax: curl reads its configuration file (named on its command line),
// wget the .netrc of the home it is given. Removed when the fetch is over.
class CredentialsDrop {
 public:
  ~CredentialsDrop() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  bool Write(const AddressCredential& credential, const std::string& url, bool wget, std::string& error) {
    const fs::path parent = CredentialsFolder();
    if (!platform::MakePrivateFolder(parent.string(), &error)) return false;
    // The program's id in the name tells a folder of a running fetch from
    // one a killed program left behind.
    std::string pattern = (parent / ("fetch-" + std::to_string(platform::CurrentProcessId()) + "-XXXXXX")).string();
    if (!platform::CreateUniqueFolder(pattern, &error)) return false;
    folder_ = pattern;
    file_ = (fs::path(folder_) / (wget ? ".netrc" : "curl.config")).string();
    const std::string text = wget ? "machine " + Quoted(HostOf(url)) + " login " + Quoted(credential.user) +
                                        " password " + Quoted(credential.password) + "\n"
                                  : "user = " + Quoted(credential.user + ":" + credential.password) + "\n";
    int fd = -1;
    if (platform::CreateNewPrivateFile(file_, &fd, &error) != platform::FileCreateStatus::kCreated) return false;
    const bool written = platform::WriteFully(fd, text.data(), text.size());
    platform::CloseFile(fd);
    if (!written) error = "cannot write " + file_;
    return written;
  }
  const std::string& Folder() const { return folder_; }
  const std::string& File() const { return file_; }

 private:
  std::string folder_;
  std::string file_;
};

// The address of the last "Location:" wget printed (a header it was told to
// show with --server-response, or its own "Location: X [following]"), or
// empty.
std::string AnnouncedRedirect(const std::string& output) {
  static const std::string kLocation = "Location: ";
  static const std::string kFollowing = " [following]";
  const size_t start = output.rfind(kLocation);
  if (start == std::string::npos) return {};
  const size_t from = start + kLocation.size();
  std::string location = output.substr(from, output.find_first_of("\r\n", from) - from);
  if (location.size() >= kFollowing.size() &&
      location.compare(location.size() - kFollowing.size(), kFollowing.size(), kFollowing) == 0)
    location.erase(location.size() - kFollowing.size());
  return location;
}

}  // namespace

FetchWay ChooseFetchWay(const std::string& curl, const std::string& wget) {
  if (!curl.empty()) return FetchWay::Curl;
  return wget.empty() ? FetchWay::Builtin : FetchWay::Wget;
}

const char* FetchWayName(FetchWay way) {
  switch (way) {
    case FetchWay::Curl: return "curl";
    case FetchWay::Wget: return "wget";
    case FetchWay::Builtin: return "built-in";
  }
  return "";
}

void RemoveStaleCredentialFiles() {
  std::error_code ec;
  for (auto it = fs::directory_iterator(CredentialsFolder(), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!StartsWith(name, "fetch-")) continue;
    // "fetch-<pid>-XXXXXX"; a name without an id is older than ids.
    int pid = 0;
    size_t at = 6;
    for (; at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 100000000; ++at)
      pid = pid * 10 + (name[at] - '0');
    const bool hasId = at > 6 && at < name.size() && name[at] == '-';
    if (hasId && platform::ProcessIdInUse(pid)) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

std::string LimitText(const DownloadLimit& limit) {
  return "more than " + std::to_string(limit.bytes >> 20) + " MiB, the most allowed for " + limit.what;
}

std::string FollowRedirect(const std::string& from, const std::string& location, std::string& refusal) {
  std::string next;
  if (location.find("://") != std::string::npos) {
    next = location;
  } else if (StartsWith(location, "//")) {
    next = UrlScheme(from) + ":" + location;
  } else if (StartsWith(location, "/")) {
    next = OriginOf(from) + location;
  } else {
    const std::string origin = OriginOf(from);
    std::string path = from.substr(origin.size());
    path = path.substr(0, path.find_first_of("?#"));
    next = origin + path.substr(0, path.rfind('/') + 1) + location;
    if (path.empty()) next = origin + "/" + location;
  }
  if (!IsWebAddress(next)) {
    refusal = "redirect to " + RedactUrl(next) + " refused: only http and https are followed";
    return {};
  }
  if (IsSecureWebAddress(from) && !IsSecureWebAddress(next)) {
    refusal = "redirect to " + RedactUrl(next) + " refused: an https download stays on https";
    return {};
  }
  return next;
}

CommandResult RunToolFetch(ToolFetch fetch) {
  CommandRun& run = fetch.run;
  auto refuse = [&](const std::string& why) {
    CommandResult result;
    result.ending = CommandEnding::Refused;
    result.note = why;
    std::string& to = run.mergeErrorOutput ? result.output : result.errorOutput;
    to = (run.arguments.empty() ? std::string("download") : run.arguments[0]) + ": " + why + "\n";
    return result;
  };
  if (run.arguments.size() < 2) return refuse("no address to fetch");
  std::string url = run.arguments.back();
  if (!IsWebAddress(url)) return refuse("only http and https addresses are fetched");
  // A user name and password travel apart from the address (`credential`),
  // never on the tool's command line.
  if (FindUrlCredentials(url).length > 0) return refuse("an address that holds a user name or password is not fetched");

  CredentialsDrop credentials;
  std::vector<std::string> options;
  if (fetch.credential.present) {
    const std::string problem = CredentialProblem(fetch.credential);
    if (!problem.empty()) return refuse("the mirror's address cannot be used as written: " + problem);
    std::string error;
    if (!credentials.Write(fetch.credential, url, fetch.wget, error))
      return refuse("cannot pass the mirror's user name and password: " + error);
    if (!fetch.wget) options.insert(options.end(), {"--config", credentials.File()});
  }
  // Every fetch is a transfer: one that receives nothing, or less than the
  // floor, for the worker's stall limit ends (the tool's own limits first;
  // the runner watches its progress as well).
  if (run.stallSeconds <= 0) run.stallSeconds = TransferStall(fetch.outputFile).seconds;
  run.minBytesPerSecond = static_cast<double>(kMinTransferBytesPerSecond);
  const std::string window = std::to_string(static_cast<long long>(run.stallSeconds));
  if (fetch.wget) {
    // wget would follow a redirect anywhere (ftp too): it follows none, and
    // each one is checked here from the headers it shows (also when quiet).
    options.push_back("--max-redirect=0");
    options.push_back("--server-response");
    options.push_back("--read-timeout=" + window);
  } else {
    const std::string protocols = IsSecureWebAddress(url) ? "=https" : "=http,https";
    // A transfer the floor ended is not started again by --retry (only
    // what fails sooner is), and each piece reaches the file as it comes,
    // so that a drip shows as the trickle it is and not as a stall.
    const std::string retryTime = std::to_string(std::max(1ll, static_cast<long long>(run.stallSeconds) - 1));
    options.insert(options.end(),
                   {"--proto", protocols, "--proto-redir", protocols, "--max-redirs",
                    std::to_string(kMaxDownloadRedirects), "--speed-limit", std::to_string(kMinTransferBytesPerSecond),
                    "--speed-time", window, "--retry-max-time", retryTime, "--no-buffer"});
    if (fetch.limit.bytes > 0) options.insert(options.end(), {"--max-filesize", std::to_string(fetch.limit.bytes)});
  }
  run.arguments.insert(run.arguments.begin() + 1, options.begin(), options.end());
  run.watchFile = fetch.outputFile;
  if (fetch.limit.bytes > 0) {
    run.maxBytes = fetch.limit.bytes;
    run.sizeCapText = LimitText(fetch.limit);
  }

  // wget finds the credential in the .netrc of its home while the address
  // stays on the mirror's scheme, host and port.
  const std::string origin = AsciiLower(OriginOf(url));
  const std::vector<std::string> assignments = run.assignments;
  for (long hops = 0;; ++hops) {
    run.arguments.back() = url;
    run.assignments = assignments;
    if (fetch.wget && !credentials.Folder().empty() && AsciiLower(OriginOf(url)) == origin)
      run.assignments.push_back("HOME=" + credentials.Folder());
    CommandResult result = RunCommand(run);
    // wget ends a redirect it may not follow with status 8 (an error answer).
    if (!fetch.wget || result.ending != CommandEnding::Exited || result.status != 8) return result;
    const std::string location = AnnouncedRedirect(run.mergeErrorOutput ? result.output : result.errorOutput);
    if (location.empty()) return result;
    std::string refusal;
    const std::string next = FollowRedirect(url, location, refusal);
    if (!next.empty() && hops >= kMaxDownloadRedirects)
      refusal = "redirect to " + RedactUrl(next) + " refused: more than " + std::to_string(kMaxDownloadRedirects) +
                " redirects";
    if (next.empty() || hops >= kMaxDownloadRedirects) {
      CommandResult refused = refuse(refusal);
      refused.output = result.output + refused.output;
      refused.errorOutput = result.errorOutput + refused.errorOutput;
      return refused;
    }
    url = next;
  }
}

}  // namespace palvestrine
