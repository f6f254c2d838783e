#include "lobby/downloads/engine_release.h"
#include "framework/core/ascii_text.h"
#include "framework/core/atomic_file.h"
#include "framework/core/json_file.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <system_error>

#include "lobby/content/engine_trust.h"
#include "lobby/content/launch_folders.h"
#include "lobby/downloads/builtin_download.h"
#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/download_limits.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/downloads/seven_zip_listing.h"
#include "lobby/downloads/tool_discovery.h"
#include "lobby/downloads/tool_transfer.h"
#include "lobby/downloads/transfer_failure.h"
#include "lobby/session/windows_conventions.h"
#include "platform/private_folder.h"
#include "platform/regular_file.h"
#include "platform/unique_name.h"

namespace palvestrine {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

// An unpacked engine larger than this is taken for an archive bomb.
constexpr uintmax_t kMaxUnpackedBytes = 4ull << 30;
// A listing longer than this (millions of entries) is refused unread.
constexpr uint64_t kMaxListingBytes = 64ull << 20;
constexpr const char* kReleasePath = "/beyond-all-reason/RecoilEngine/releases/download";
constexpr const char* kMetadataPath = "/repos/beyond-all-reason/RecoilEngine/releases/tags/";

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsTarName(const std::string& lowerName) {
  return EndsWith(lowerName, ".tar.gz") || EndsWith(lowerName, ".tgz") || EndsWith(lowerName, ".tar.xz") ||
         EndsWith(lowerName, ".tar");
}

// Release metadata nests a few levels; a document nesting deeper is refused
// before it is parsed.
constexpr size_t kMaxReleaseJsonDepth = 32;

// Engines come over https; plain http only from a mirror the user set to it.
struct UrlPolicy {
  bool allowHttp = false;
  bool Allows(const std::string& url) const {
    return StartsWith(url, "https://") || (allowHttp && StartsWith(url, "http://"));
  }
};

// The archive's first bytes match what its name says (7z, gzip, xz, zip).
bool HasArchiveSignature(const fs::path& file, const std::string& name) {
  const std::string lower = AsciiLower(name);
  std::ifstream in(file, std::ios::binary);
  unsigned char head[6] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const std::streamsize got = in.gcount();
  if (EndsWith(lower, ".7z")) return got >= 6 && std::memcmp(head, "7z\xBC\xAF\x27\x1C", 6) == 0;
  if (EndsWith(lower, ".tar.gz") || EndsWith(lower, ".tgz")) return got >= 2 && head[0] == 0x1F && head[1] == 0x8B;
  if (EndsWith(lower, ".tar.xz"))
    return got >= 6 && std::memcmp(head,
                                   "\xFD"
                                   "7zXZ\0",
                                   6) == 0;
  if (EndsWith(lower, ".zip")) return got >= 2 && head[0] == 'P' && head[1] == 'K';
  return got > 0;
}

std::string Sha256Hex(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return {};
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// Fetches one archive into `file` (through a temporary name beside it) and
// checks it: its size and checksum when the metadata gave them, its
// signature otherwise. A failed or implausible archive leaves no file.
bool FetchArchive(const std::string& url, const fs::path& file, const ReleaseAsset* asset, const UrlPolicy& policy,
                  const std::string& curl, const std::string& wget, std::vector<std::string>& log,
                  EngineReleaseFailure& failure) {
  if (!policy.Allows(url)) {
    log.push_back("sync: refusing engine download from " + RedactUrl(url) + ": only https is allowed");
    failure.reason = "refused an address that is not https";
    return false;
  }
  StagedPath staged(file.string());
  if (!staged.Ok()) {
    log.push_back("sync: cannot create a temporary file for " + file.string() + ": " + staged.Error());
    return false;
  }
  // The tools write the archive by its path.
  staged.CloseDescriptor();
  const std::string part = staged.TempPath();
  bool ok;
  if (!curl.empty() || !wget.empty()) {
    ToolFetch fetch;
    fetch.wget = curl.empty();
    fetch.run.arguments =
        fetch.wget
            ? std::vector<std::string>{CommandPathText(wget), "--tries=3", "--waitretry=1", "-O",
                                       CommandPathText(part), url}
            : std::vector<std::string>{CommandPathText(curl), "-fL", "--retry", "2", "-o", CommandPathText(part), url};
    fetch.run.mergeErrorOutput = true;
    fetch.limit = kEngineArchiveLimit;
    fetch.outputFile = part;
    log.push_back("sync running: " + DisplayCommandLine(fetch.run.arguments));
    const CommandResult result = RunToolFetch(std::move(fetch));
    ok = LogSyncResult(result, log);
    if (result.ending == CommandEnding::TooLarge) {
      log.push_back("sync: engine download refused: " + LimitText(kEngineArchiveLimit));
      failure.reason = LimitText(kEngineArchiveLimit);
    } else if (!ok) {
      std::error_code sizeError;
      const uintmax_t received = fs::file_size(part, sizeError);
      failure.reason = TransferFailureReason(result, sizeError ? -1 : static_cast<long long>(received), part);
    }
  } else {
    // The built-in download stages its own file and moves it over ours.
    ok = DownloadFileBuiltin(url, part, log, {}, kEngineArchiveLimit, &failure.reason);
  }
  if (ok) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(part, ec);
    if (ec || size == 0) {
      log.push_back("sync: downloaded engine archive is empty: " + file.string());
      ok = false;
    } else if (asset && asset->size > 0 && size != asset->size) {
      log.push_back("sync: downloaded engine archive has " + std::to_string(size) + " bytes, the release lists " +
                    std::to_string(asset->size) + "; deleted: " + file.string());
      failure.refused = true;
      failure.reason = "the archive " + file.filename().string() + " has " + std::to_string(size) +
                       " bytes, its release lists " + std::to_string(asset->size) + "; it was deleted";
      ok = false;
    } else if (asset && !asset->sha256.empty() && Sha256Hex(part) != asset->sha256) {
      log.push_back("sync: downloaded engine archive does not match its sha256 checksum; deleted: " + file.string());
      failure.refused = true;
      failure.reason = "the archive " + file.filename().string() +
                       " does not match the sha256 checksum of its release; it was deleted";
      ok = false;
    } else if (!HasArchiveSignature(part, file.filename().string())) {
      log.push_back("sync: downloaded file is not a valid engine archive: " + file.string());
      failure.reason = "the file " + file.filename().string() + " is not an engine archive";
      ok = false;
    }
  }
  if (ok && !staged.Commit()) {
    log.push_back("sync: cannot move the engine archive into place: " + staged.Error());
    ok = false;
  }
  // An archive that did not take its name goes with the staged file.
  return ok;
}

}  // namespace

std::string EngineEntryNameProblem(const std::string& name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "control characters in an entry name";
  }
  if (name.find('\\') != std::string::npos) return "a backslash in entry " + name;
  if (name[0] == '/' || (name.size() >= 2 && name[1] == ':')) return "absolute entry " + name;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find('/', start);
    if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
      return "entry " + name + " climbs out of the folder";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

namespace {

// The entry names (and for 7-Zip the total size) of an archive, listed by
// the tool that will unpack it.
bool ListArchive(const std::vector<std::string>& command, bool sevenZip, std::vector<std::string>& names,
                 std::vector<std::string>& links, uintmax_t& total, std::string& problem) {
  const CommandResult listed = RunCommandCapture(command, {}, kToolTimeLimitSeconds);
  if (listed.status != 0) {
    problem = "the archive cannot be listed";
    return false;
  }
  ReadArchiveListing(listed.output, sevenZip, names, links, total);
  return true;
}

// Links that point outside `root`, special files, hard links and too many
// bytes make the unpacked tree unusable.
std::string TreeProblem(const fs::path& root) {
  std::error_code ec;
  uintmax_t total = 0;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& path = it->path();
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_symlink(status)) {
      const fs::path target = fs::read_symlink(path, ec);
      if (ec) break;
      const fs::path resolved = (path.parent_path() / target).lexically_normal();
      const fs::path relative = resolved.lexically_relative(root);
      if (target.is_absolute() || relative.empty() || *relative.begin() == "..")
        return "link " + path.lexically_relative(root).string() + " leaves the folder";
    } else if (fs::is_regular_file(status)) {
      if (fs::hard_link_count(path, ec) > 1) return "hard link " + path.lexically_relative(root).string();
      total += fs::file_size(path, ec);
      if (total > kMaxUnpackedBytes) return "the unpacked archive is too large";
    } else if (!fs::is_directory(status)) {
      return "special file " + path.lexically_relative(root).string();
    }
  }
  if (ec) return "the unpacked files cannot be checked: " + ec.message();
  return {};
}

// Gives every folder of the tree mode 0755 and every file 0755 or 0644 (as
// it was executable or not): no set-id or sticky bits, writable by its owner
// alone, and readable, whatever modes the archive asked for (tar run as root
// would keep them; 7-Zip gives a folder stored as mode 000 that mode, which
// would leave the engine unusable). A folder is made readable before the
// walk enters it.
std::string NormaliseModes(const fs::path& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    // A link is never followed; a file linked from elsewhere too is left
    // for the tree check to refuse.
    if (fs::is_symlink(status) || (fs::is_regular_file(status) && fs::hard_link_count(it->path(), ec) > 1)) continue;
    if (ec) break;
    const bool executable =
        fs::is_directory(status) || (status.permissions() & static_cast<fs::perms>(0111)) != fs::perms::none;
    const fs::perms wanted = static_cast<fs::perms>(executable ? 0755 : 0644);
    if (wanted != status.permissions()) fs::permissions(it->path(), wanted, fs::perm_options::replace, ec);
    if (ec) break;
  }
  if (ec) return "the modes of the unpacked files cannot be set: " + ec.message();
  return {};
}

// Why a tar archive's verbose listing makes it unfit to unpack (a special
// file, or more than kMaxUnpackedBytes in all); empty when it is fine.
std::string TarListingSizeProblem(const std::string& tool, const fs::path& archive) {
  CommandRun run;
  run.arguments = {CommandPathText(tool), "--numeric-owner", "-tvf", CommandPathText(archive)};
  run.timeLimitSeconds = kToolTimeLimitSeconds;
  run.maxBytes = kMaxListingBytes;
  run.sizeCapText = "the listing is too long";
  const CommandResult listed = RunCommand(run);
  if (listed.ending == CommandEnding::TooLarge) return "the archive lists too many entries";
  if (listed.status != 0) return "the archive cannot be listed";
  uintmax_t total = 0;
  std::string problem;
  if (!SumTarListing(listed.output, kMaxUnpackedBytes, total, problem)) return problem;
  return {};
}

// Puts the checked tree staged for `target` in its place, replacing an older one.
bool MoveIntoPlace(StagedPath& fresh, const fs::path& target, std::string& problem) {
  std::error_code ec;
  fs::path old;
  if (fs::exists(fs::symlink_status(target, ec))) {
    std::string pattern = target.string() + ".old-XXXXXX";
    if (!platform::CreateUniqueFolder(pattern, &problem)) return false;
    old = pattern;
    fs::rename(target, old, ec);
    if (ec) {
      problem = ec.message();
      fs::remove(old, ec);
      return false;
    }
  }
  if (!fresh.Commit()) {
    problem = fresh.Error();
    if (!old.empty()) fs::rename(old, target, ec);
    return false;
  }
  fs::permissions(target, static_cast<fs::perms>(0755), fs::perm_options::replace, ec);
  if (!old.empty()) fs::remove_all(old, ec);
  return true;
}

// The release metadata through curl, wget or the built-in download; false
// when it could not be read, with the reason in `why` when there is one to
// add (the caller says the failure once).
bool ReadReleaseMetadata(const std::string& url, const fs::path& downloads, const std::string& curl,
                         const std::string& wget, std::vector<std::string>& log, std::string& text, std::string& why) {
  if (!curl.empty() || !wget.empty()) {
    ToolFetch fetch;
    fetch.wget = curl.empty();
    fetch.run.arguments =
        fetch.wget
            ? std::vector<std::string>{CommandPathText(wget), "-qO-", "--header=Accept: application/vnd.github+json",
                                       "--header=User-Agent: Marvolund", url}
            : std::vector<std::string>{
                  CommandPathText(curl),   "-fsSL", "-H", "Accept: application/vnd.github+json", "-H",
                  "User-Agent: Marvolund", url};
    fetch.run.timeLimitSeconds = kQueryTimeLimitSeconds;
    fetch.limit = kReleaseMetadataLimit;
    const CommandResult result = RunToolFetch(std::move(fetch));
    if (result.ending == CommandEnding::TooLarge) {
      why = LimitText(kReleaseMetadataLimit);
      return false;
    }
    text = result.output;
    return result.status == 0;
  }
  // Without either tool the built-in download reads it into a private file.
  std::string pattern = (downloads / "release-metadata-XXXXXX").string();
  std::string error;
  const int fd = platform::CreateUniqueFile(pattern, &error);
  if (fd < 0) return false;
  platform::CloseFile(fd);
  const bool fetched = DownloadFileBuiltin(url, pattern, log, {}, kReleaseMetadataLimit);
  bool read = false;
  if (fetched) {
    const platform::FileContents contents = platform::ReadRegularFile(pattern, kReleaseMetadataLimit.bytes);
    read = contents.status == platform::FileOpenStatus::kOpened;
    if (read) text = contents.bytes;
  }
  std::error_code ec;
  fs::remove(pattern, ec);
  return read;
}

}  // namespace

void ReadArchiveListing(const std::string& text, bool sevenZip, std::vector<std::string>& names,
                        std::vector<std::string>& links, uintmax_t& total) {
  if (sevenZip) {
    const std::vector<SevenZipListedEntry> entries = ReadSevenZipListing(text);
    for (const SevenZipListedEntry& entry : entries) {
      if (!entry.named) continue;
      names.push_back(entry.path);
      if (entry.link) links.push_back(entry.path);
    }
    const uintmax_t listed = SevenZipListedTotal(entries);
    // Saturating: sizes that add up past the type must not wrap below the cap.
    total = listed > UINTMAX_MAX - total ? UINTMAX_MAX : total + listed;
    return;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (!line.empty()) names.push_back(line);
  }
}

bool SumTarListing(const std::string& listing, uintmax_t maxTotal, uintmax_t& total, std::string& problem) {
  total = 0;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    const std::string_view line = std::string_view(listing).substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // "-rw-r--r-- 0/0 1234 2024-01-01 12:00 name": type and mode, owner,
    // size, then the date, the time and the name.
    const char type = line[0];
    if (type != '-' && type != 'd' && type != 'l' && type != 'h') {
      problem = "special file in the listing";
      return false;
    }
    size_t field = line.find(' ');
    for (int skip = 0; skip < 2 && field != std::string_view::npos; ++skip) {
      field = line.find_first_not_of(' ', field);
      if (skip == 0 && field != std::string_view::npos) field = line.find(' ', field);
    }
    if (field == std::string_view::npos) {
      problem = "the listing cannot be read";
      return false;
    }
    uintmax_t size = 0;
    size_t digits = 0;
    for (size_t i = field; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
      if (size > (maxTotal + 1) / 10) {
        size = maxTotal + 1;
        break;
      }
      size = size * 10 + static_cast<uintmax_t>(line[i] - '0');
    }
    if (digits == 0) {
      problem = "the listing cannot be read";
      return false;
    }
    total += std::min(size, maxTotal + 1);
    if (total > maxTotal) {
      problem = "the unpacked archive would be too large";
      return false;
    }
  }
  return true;
}

std::string EngineVersionRefusal(const std::string& version) {
  return "sync: refusing engine version " + StripControlCharacters(version.substr(0, kMaxEngineVersionBytes)) +
         (version.size() > kMaxEngineVersionBytes
              ? "...: longer than " + std::to_string(kMaxEngineVersionBytes) + " characters"
              : ": only letters, digits and ._+- are allowed");
}

bool IsSafeEngineVersion(const std::string& version) {
  if (version.empty() || version.size() > kMaxEngineVersionBytes || version[0] == '.' || version[0] == '-')
    return false;
  for (const char c : version) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string> EngineArchiveNames(const std::string& v) {
  if (IsWindowsPlatform()) {
    return {"recoil_" + v + "_amd64-windows.7z", "recoil_" + v + "_win64.7z",          "recoil_" + v + "_windows64.7z",
            "recoil_" + v + "_windows64.zip",    "recoil_" + v + "_amd64-windows.zip", "spring_" + v + "_windows64.7z",
            "spring_" + v + "_windows64.zip"};
  }
  return {"recoil_" + v + "_amd64-linux.7z",
          "recoil_" + v + "_amd64-linux.tar.gz",
          "recoil_" + v + "_linux-amd64.tar.gz",
          "recoil_" + v + "_linux-amd64.7z",
          "spring_" + v + "_minimal-portable-linux64-static.7z",
          "spring_" + v + "_linux64.7z"};
}

bool ParseReleaseAssets(const std::string& text, std::vector<ReleaseAsset>& assets) {
  assets.clear();
  // The parser's memory and time grow with the nesting: a document of
  // nothing but '[' must not get that far.
  if (text.size() > kReleaseMetadataLimit.bytes || JsonNestingDepth(text) > kMaxReleaseJsonDepth) return false;
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return false;
  const auto found = document.find("assets");
  if (found == document.end() || !(found->is_array() || found->is_object())) return true;
  for (const json& element : *found) {
    if (!element.is_object() || !element.contains("name") || !element.contains("browser_download_url")) continue;
    const json& name = element["name"];
    const json& url = element["browser_download_url"];
    if (!name.is_string() || !url.is_string()) {
      assets.clear();
      return false;
    }
    ReleaseAsset asset;
    asset.name = name.get<std::string>();
    asset.url = url.get<std::string>();
    if (asset.name.empty() || asset.url.empty()) continue;
    if (element.contains("size") && element["size"].is_number_unsigned()) asset.size = element["size"].get<uint64_t>();
    if (element.contains("digest") && element["digest"].is_string()) {
      const std::string digest = element["digest"].get<std::string>();
      if (StartsWith(digest, "sha256:")) asset.sha256 = AsciiLower(digest.substr(7));
    }
    assets.push_back(std::move(asset));
  }
  return true;
}

bool ExtractEngineArchive(const fs::path& archive, const fs::path& target, const std::string& sevenZip,
                          std::vector<std::string>& log, std::string* refusal, bool* diskFull) {
  std::error_code ec;
  fs::path parent;
  std::string error;
  if (!CreateFolderFor(target, parent, error)) {
    log.push_back("sync: failed to create engine directory: " + error);
    return false;
  }
  const bool tar = IsTarName(AsciiLower(archive.string()));
  std::string tool;
  if (tar) {
    tool = FindTool("", {"tar"});
    if (tool.empty()) {
      log.push_back("sync: cannot extract " + archive.string() + " because tar is unavailable");
      return false;
    }
  } else if (sevenZip.empty()) {
    log.push_back("sync: cannot extract " + archive.string() + " because 7z is unavailable");
    return false;
  } else {
    tool = sevenZip;
  }

  std::vector<std::string> names;
  std::vector<std::string> links;
  uintmax_t total = 0;
  std::string problem;
  const std::vector<std::string> listing =
      tar ? std::vector<std::string>{CommandPathText(tool), "-tf", CommandPathText(archive)}
          : std::vector<std::string>{CommandPathText(tool), "l", "-slt", CommandPathText(archive)};
  if (ListArchive(listing, !tar, names, links, total, problem)) {
    for (const std::string& name : names) {
      problem = EngineEntryNameProblem(name);
      // A file placed through a link the same archive made would land
      // wherever the link points. (GNU tar guards against this itself.)
      for (const std::string& link : links) {
        if (problem.empty() && name.size() > link.size() && name.compare(0, link.size(), link) == 0 &&
            name[link.size()] == '/')
          problem = "entry " + name + " goes through the link " + link;
      }
      if (!problem.empty()) break;
    }
    if (problem.empty() && total > kMaxUnpackedBytes) problem = "the unpacked archive would be too large";
    if (problem.empty() && tar) problem = TarListingSizeProblem(tool, archive);
  }
  if (!problem.empty()) {
    log.push_back("sync: refusing engine archive " + archive.string() + ": " + problem);
    if (refusal) *refusal = problem;
    return false;
  }

  // Unpacked into a hidden folder beside the target; a failure leaves nothing.
  StagedPath staged((parent / target.filename()).string(), StagedPath::Kind::Folder, true);
  if (!staged.Ok()) {
    log.push_back("sync: cannot create a folder to unpack into: " + staged.Error());
    return false;
  }
  const fs::path fresh = staged.TempPath();
  const std::vector<std::string> unpack =
      tar ? std::vector<std::string>{CommandPathText(tool),    "-xf",
                                     CommandPathText(archive), "-C",
                                     CommandPathText(fresh),   "--no-same-owner",
                                     "--no-same-permissions"}
          : std::vector<std::string>{CommandPathText(tool), "x", "-y", "-o" + CommandPathText(fresh),
                                     CommandPathText(archive)};
  CommandResult unpacked;
  bool ok = RunSyncCommand(unpack, log, {}, kToolTimeLimitSeconds, {}, &unpacked);
  if (!ok && FailedOnFullDisk(unpacked.output + unpacked.errorOutput, fresh.string())) {
    log.push_back("sync: no space left on the disk to unpack " + archive.string());
    if (refusal) *refusal = "there is no space left on the disk to unpack it";
    if (diskFull) *diskFull = true;
  }
  if (ok) {
    problem = NormaliseModes(fresh);
    if (problem.empty()) problem = TreeProblem(fresh);
    if (!problem.empty()) {
      log.push_back("sync: refusing engine archive " + archive.string() + ": " + problem);
      if (refusal) *refusal = problem;
      ok = false;
    }
  }
  if (ok && !MoveIntoPlace(staged, target, problem)) {
    log.push_back("sync: cannot move the engine into " + target.string() + ": " + problem);
    ok = false;
  }
  return ok;
}

fs::path EngineDownloadFolder(const Settings& settings) {
  return settings.working_directory.empty() ? DefaultLaunchFolder() / "downloads"
                                            : settings.working_directory / "downloads";
}

bool MayInstallEngine(EngineOrigin origin, bool playerAgreed) {
  return origin == EngineOrigin::CheckedArchive || playerAgreed;
}

std::string UnverifiedEngineReason(EngineOrigin origin) {
  switch (origin) {
    case EngineOrigin::CheckedArchive: return {};
    case EngineOrigin::ArchiveWithoutChecksum: return "the release host gave no checksum for it";
    case EngineOrigin::OtherMirror:
      return "it comes from a mirror that is not the release host, which gives no checksum";
    case EngineOrigin::PrDownloader: return "it would come through pr-downloader, whose downloads cannot be checked";
  }
  return {};
}

void MarkUnverified(const fs::path& engineFolder, EngineOrigin origin, std::vector<std::string>& log) {
  if (!MarkEngineUnverified(engineFolder, UnverifiedEngineReason(origin)))
    log.push_back("sync: cannot mark the engine in " + engineFolder.string() + " as installed unverified");
}

namespace {

// One engine release download: where archives come from and go, what the
// release lists of them, and the archives already fetched.
class EngineReleaseDownload {
 public:
  EngineReleaseDownload(const BattleInfo& battle, const Settings& settings, const std::string& curl,
                        const std::string& wget, const std::string& sevenZip, std::vector<std::string>& log,
                        EngineReleaseFailure& failure, bool allowUnverified)
      : version_(battle.engineVersion),
        settings_(settings),
        curl_(curl),
        wget_(wget),
        sevenZip_(sevenZip),
        log_(log),
        failure_(failure),
        allowUnverified_(allowUnverified) {}

  bool Run() {
    if (settings_.engine_mirror_url.empty() || version_.empty()) return false;
    if (!IsSafeEngineVersion(version_)) {
      log_.push_back(EngineVersionRefusal(version_));
      return false;
    }
    if (!PrepareFolders()) return false;
    mirror_ = MirrorBase(settings_.engine_mirror_url);
    policy_.allowHttp = StartsWith(settings_.engine_mirror_url, "http://");
    // From the release host an archive needs its release's checksum.
    const std::string releaseRoot = settings_.engine_release_host + kReleasePath;
    releaseHost_ = !settings_.engine_release_host.empty() && mirror_.rfind(releaseRoot, 0) == 0;
    if (releaseHost_) ReadAssets();
    return FromListedAssets() || FromMirror();
  }

 private:
  bool PrepareFolders() {
    downloads_ = EngineDownloadFolder(settings_);
    std::string error;
    if (!settings_.working_directory.empty()) {
      std::error_code ec;
      fs::create_directories(settings_.working_directory, ec);
    }
    if (!platform::MakePrivateFolder(downloads_.string(), &error)) {
      log_.push_back("sync: cannot prepare the download folder " + downloads_.string() + ": " + error);
      return false;
    }
    engineFolder_ = SyncWriteDirectory(settings_) / "engine" / version_;
    return true;
  }

  void ReadAssets() {
    const std::string metadataUrl = settings_.engine_release_api_host + kMetadataPath + UrlEncode(version_);
    log_.push_back("sync: querying GitHub release metadata for engine");
    if (!policy_.Allows(metadataUrl)) {
      log_.push_back("sync: refusing release metadata from " + RedactUrl(metadataUrl) + ": only https is allowed");
      return;
    }
    std::string text;
    std::string why;
    if (!ReadReleaseMetadata(metadataUrl, downloads_, curl_, wget_, log_, text, why) || text.empty())
      log_.push_back("sync: failed to read GitHub release metadata" + (why.empty() ? "" : ": " + why));
    else if (!ParseReleaseAssets(text, assets_))
      log_.push_back("sync: failed to parse GitHub release metadata");
    else
      log_.push_back("sync: GitHub release has " + std::to_string(assets_.size()) + " assets");
  }

  // The release's own word on an archive of that name, wherever it is
  // fetched from.
  const ReleaseAsset* Listed(const std::string& name) const {
    for (const ReleaseAsset& asset : assets_)
      if (AsciiLower(asset.name) == AsciiLower(name)) return &asset;
    return nullptr;
  }

  // Nothing else is tried after an archive that failed its checksum, one
  // that waits for the player's word, or a full disk.
  bool Final() const { return failure_.refused || failure_.unverified || failure_.diskFull; }

  bool FromListedAssets() {
    for (const std::string& candidate : EngineArchiveNames(version_)) {
      const ReleaseAsset* asset = Listed(candidate);
      if (!asset) continue;
      std::string reason;
      if (!IsSafeDownloadName(asset->name, &reason)) {
        log_.push_back("sync: refusing release asset " + StripControlCharacters(asset->name) + ": " + reason);
        failure_.reason = "the release lists an archive under a name that is not allowed: " + reason;
        continue;
      }
      if (FetchAndUnpack(asset->url, asset->name, asset)) return true;
      if (Final()) return false;
    }
    return false;
  }

  bool FromMirror() {
    if (Final()) return false;
    for (const std::string& candidate : EngineArchiveNames(version_)) {
      // An archive that arrived but could not be unpacked is not fetched again.
      if (fetched_.count(AsciiLower(candidate))) continue;
      const std::string url = mirror_ + "/" + UrlEncode(version_) + "/" + UrlEncode(candidate);
      if (FetchAndUnpack(url, candidate, Listed(candidate))) return true;
      if (Final()) return false;
    }
    if (failure_.reason.empty() || failure_.reason.find("(not found)") != std::string::npos)
      failure_.reason = "no release archive of " + version_ + " was found";
    return false;
  }

  bool FetchAndUnpack(const std::string& url, const std::string& fileName, const ReleaseAsset* asset) {
    const fs::path file = downloads_ / fileName;
    // An archive that was not there says least: an earlier, more telling
    // reason stays.
    const std::string earlier = failure_.reason;
    if (!FetchArchive(url, file, asset, policy_, curl_, wget_, log_, failure_)) {
      if (!earlier.empty() && earlier.find("(not found)") == std::string::npos &&
          failure_.reason.find("(not found)") != std::string::npos)
        failure_.reason = earlier;
      return false;
    }
    fetched_.insert(AsciiLower(fileName));
    const EngineOrigin origin = asset && !asset->sha256.empty() ? EngineOrigin::CheckedArchive
                                : releaseHost_                  ? EngineOrigin::ArchiveWithoutChecksum
                                                                : EngineOrigin::OtherMirror;
    if (!MayInstallEngine(origin, allowUnverified_)) {
      std::error_code ec;
      fs::remove(file, ec);
      log_.push_back("sync: engine archive " + fileName + " could not be verified (" + UnverifiedEngineReason(origin) +
                     "); not installed without the player's word");
      failure_.unverified = true;
      failure_.origin = origin;
      failure_.reason = "the archive " + fileName + " could not be verified: " + UnverifiedEngineReason(origin);
      return false;
    }
    if (origin != EngineOrigin::CheckedArchive)
      log_.push_back("sync: installing engine archive " + fileName + " unverified, as the player agreed");
    std::string problem;
    bool diskFull = false;
    if (ExtractEngineArchive(file, engineFolder_, sevenZip_, log_, &problem, &diskFull)) {
      if (origin != EngineOrigin::CheckedArchive) MarkUnverified(engineFolder_, origin, log_);
      return true;
    }
    // An archive that cannot be unpacked (or was refused) is not kept.
    std::error_code ec;
    fs::remove(file, ec);
    failure_.diskFull = diskFull;
    failure_.reason = problem.empty() ? "the archive " + fileName + " could not be unpacked"
                      : diskFull      ? "the archive " + fileName + " could not be unpacked: " + problem
                                      : "the archive " + fileName + " was refused: " + problem;
    return false;
  }

  const std::string& version_;
  const Settings& settings_;
  const std::string& curl_;
  const std::string& wget_;
  const std::string& sevenZip_;
  std::vector<std::string>& log_;
  EngineReleaseFailure& failure_;
  const bool allowUnverified_;
  fs::path downloads_;
  fs::path engineFolder_;
  std::string mirror_;
  UrlPolicy policy_;
  bool releaseHost_ = false;
  std::vector<ReleaseAsset> assets_;
  std::set<std::string> fetched_;  // lower-cased names of the archives that arrived
};

}  // namespace

bool DownloadEngineRelease(const BattleInfo& battle, const Settings& settings, const std::string& curl,
                           const std::string& wget, const std::string& sevenZip, std::vector<std::string>& log,
                           EngineReleaseFailure* failureOut, bool allowUnverified) {
  EngineReleaseFailure ignoredFailure;
  EngineReleaseFailure& failure = failureOut ? *failureOut : ignoredFailure;
  return EngineReleaseDownload(battle, settings, curl, wget, sevenZip, log, failure, allowUnverified).Run();
}

}  // namespace palvestrine
