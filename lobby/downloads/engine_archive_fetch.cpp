/*
 * Downloads an engine archive under a temporary name and gives it its final name only once it has
 * passed its checks. FetchEngineArchive runs the steps in a fixed order: address policy, staged
 * file, TransferArchive, CheckArchive, then the commit. The first step that fails ends the fetch,
 * and the staged file is dropped with its StagedPath object. The log, the failure and the refused
 * flag are the caller's own objects, filled in along the way.
 */
#include "lobby/downloads/engine_archive_fetch.h"

#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <system_error>

#include "framework/core/ascii_text.h"
#include "framework/core/atomic_file.h"
#include "lobby/downloads/builtin_download.h"
#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/download_limits.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/mirror_url.h"
#include "lobby/downloads/tool_transfer.h"
#include "lobby/downloads/transfer_failure.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

// The archive's first bytes match what its name says (7z, gzip, xz, zip).
bool HasArchiveSignature(const fs::path& file, const std::string& name) {
  // Lower-cased so that a name ending in ".7Z" is held to the same signature as ".7z".
  const std::string lower = AsciiLower(name);
  std::ifstream in(file, std::ios::binary);
  unsigned char head[6] = {};
  // A file shorter than six bytes makes this read fail, but gcount still tells how many bytes
  // arrived; each test below checks it before trusting `head`.
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const std::streamsize got = in.gcount();
  if (lower.ends_with(".7z")) return got >= 6 && std::memcmp(head, "7z\xBC\xAF\x27\x1C", 6) == 0;
  if (lower.ends_with(".tar.gz") || lower.ends_with(".tgz")) return got >= 2 && head[0] == 0x1F && head[1] == 0x8B;
  // The literal is split because a hex escape takes in every hex digit after it, so the '7' would
  // become part of \xFD. The sixth byte compared is the zero.
  if (lower.ends_with(".tar.xz"))
    return got >= 6 && std::memcmp(head,
                                   "\xFD"
                                   "7zXZ\0",
                                   6) == 0;
  if (lower.ends_with(".zip")) return got >= 2 && head[0] == 'P' && head[1] == 'K';
  // A name with another ending has no signature to compare, so any content at all passes.
  return got > 0;
}

// Hashes the file in 1 MiB pieces, so memory use does not grow with the archive. Returns 64
// lower-case hex digits, or an empty string when the file cannot be opened.
std::string Sha256Hex(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return {};
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // belong in the digest, so gcount decides here and not the stream.
    if (in.gcount() > 0) EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA7 becomes "a7".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// Fetches `url` into `part` with curl, else wget, else the built-in
// download, under an engine archive's cap.
bool TransferArchive(const std::string& url, const AddressCredential& credential, const std::string& part,
                     const std::string& curl, const std::string& wget, std::vector<std::string>& log,
                     FetchFailure& failure) {
  const FetchWay way = ChooseFetchWay(curl, wget);
  if (way == FetchWay::Builtin) {
    // The built-in download stages its own file and moves it over ours.
    return DownloadFileBuiltin(url, part, log, {}, kEngineArchiveLimit, &failure, credential);
  }
  ToolFetch fetch;
  fetch.wget = way == FetchWay::Wget;
  fetch.credential = credential;
  // Both tools make up to three attempts: wget counts tries, curl counts retries after the first.
  // With -f, curl fails on an HTTP error instead of saving the error page as the archive. The
  // credential travels in its own field, apart from these arguments, which are logged below.
  fetch.run.arguments = fetch.wget ? std::vector<std::string>{CommandPathText(wget), "--tries=3", "--waitretry=1", "-O",
                                                              CommandPathText(part), url}
                                   : std::vector<std::string>{CommandPathText(curl), "-fL", "--retry", "2", "-o",
                                                              CommandPathText(part), url};
  fetch.run.mergeErrorOutput = true;
  fetch.limit = kEngineArchiveLimit;
  fetch.outputFile = part;
  // Logged before the call because the fetch, arguments included, is moved away by it.
  log.push_back("sync running: " + DisplayCommandLine(fetch.run.arguments));
  const CommandResult result = RunToolFetch(std::move(fetch));
  const bool ok = LogSyncResult(result, log);
  // Going over the cap gets its own words; other failures are explained from the tool's result and
  // the bytes that arrived, with -1 standing for a size that could not be read.
  if (result.ending == CommandEnding::TooLarge) {
    log.push_back("sync: engine download refused: " + LimitText(kEngineArchiveLimit));
    failure = {FetchFailure::Kind::Other, LimitText(kEngineArchiveLimit)};
  } else if (!ok) {
    std::error_code sizeError;
    const uintmax_t received = fs::file_size(part, sizeError);
    failure = TransferFailureReason(result, sizeError ? -1 : static_cast<long long>(received), part);
  }
  return ok;
}

// Whether the archive that arrived in `part` for `file` is the one its
// release lists (size and sha256 checksum when given), else at least an
// archive of its kind; the log and `reason` say why not, and `refused` when
// it does not match its release.
bool CheckArchive(const std::string& part, const fs::path& file, const ReleaseAsset* asset,
                  std::vector<std::string>& log, std::string& reason, bool& refused) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(part, ec);
  // `reason` stays empty here, so FetchEngineArchive leaves `failure` as it was.
  if (ec || size == 0) {
    log.push_back("sync: downloaded engine archive is empty: " + file.string());
    return false;
  }
  // A listed size of 0 counts as not listed and skips the comparison. This cheap test runs before
  // the checksum, which has to read the whole file.
  if (asset && asset->size > 0 && size != asset->size) {
    log.push_back("sync: downloaded engine archive has " + std::to_string(size) + " bytes, the release lists " +
                  std::to_string(asset->size) + "; deleted: " + file.string());
    refused = true;
    reason = "the archive " + file.filename().string() + " has " + std::to_string(size) + " bytes, its release lists " +
             std::to_string(asset->size) + "; it was deleted";
    return false;
  }
  // The comparison is exact, so the listed checksum must be in lower-case hex. A file that cannot
  // be opened hashes to an empty string, which never equals a listed checksum and is refused too.
  if (asset && !asset->sha256.empty() && Sha256Hex(part) != asset->sha256) {
    log.push_back("sync: downloaded engine archive does not match its sha256 checksum; deleted: " + file.string());
    refused = true;
    reason = "the archive " + file.filename().string() +
             " does not match the sha256 checksum of its release; it was deleted";
    return false;
  }
  // Runs even when size and checksum matched. The kind is taken from the final name, while the
  // bytes come from the temporary file. A failure here does not set `refused`, which is kept for a
  // mismatch with the release.
  if (!HasArchiveSignature(part, file.filename().string())) {
    log.push_back("sync: downloaded file is not a valid engine archive: " + file.string());
    reason = "the file " + file.filename().string() + " is not an engine archive";
    return false;
  }
  return true;
}

}  // namespace

// An address that counts as secure passes whatever the flag says; allowHttp only adds the other
// web addresses.
bool EngineUrlPolicy::Allows(const std::string& url) const {
  return IsSecureWebAddress(url) || (allowHttp && IsWebAddress(url));
}

bool FetchEngineArchive(const std::string& url, const fs::path& file, const ReleaseAsset* asset,
                        const EngineUrlPolicy& policy, const std::string& curl, const std::string& wget,
                        std::vector<std::string>& log, FetchFailure& failure, bool& refused,
                        const AddressCredential& credential) {
  // Tested before anything is created on disk or any tool is started. `refused` stays untouched
  // here, as it does everywhere but on a release mismatch; nothing in this function clears it, so
  // the caller has to start it at false.
  if (!policy.Allows(url)) {
    log.push_back("sync: refusing engine download from " + RedactUrl(url) + ": only https is allowed");
    failure = {FetchFailure::Kind::Other, "refused an address that is not https"};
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
  // An archive that failed or does not take its name goes with the staged file.
  if (!TransferArchive(url, credential, part, curl, wget, log, failure)) return false;
  std::string problem;
  // Must come before the commit, so that no unchecked archive ever appears under the final name.
  if (!CheckArchive(part, file, asset, log, problem, refused)) {
    if (!problem.empty()) failure = {FetchFailure::Kind::Other, problem};
    return false;
  }
  // The only step that puts the archive under its final name. If it fails, only the log tells why;
  // `failure` is not set.
  if (!staged.Commit()) {
    log.push_back("sync: cannot move the engine archive into place: " + staged.Error());
    return false;
  }
  return true;
}

}  // namespace palvestrine
