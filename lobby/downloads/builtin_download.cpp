/*
 * Fetches one http or https address into a file with libcurl, in-process, so that the target name
 * appears only for a finished download. A request is first vetted for its folder, its address and
 * its credential; then the body streams into a staged file, which is given its mode, closed,
 * checked for its kind and renamed, in that order. During the transfer libcurl calls back into a
 * shared state record: one callback writes bytes and enforces the size cap, the other watches for
 * a stop, a stall or a trickle and reports percent. Callbacks can only tell libcurl to abort, so
 * they leave flags in that record, and the failure text is worked out from the flags and libcurl's
 * code afterwards.
 */
#include "lobby/downloads/builtin_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>

#include "framework/core/ascii_text.h"
#include "framework/core/atomic_file.h"
#include "lobby/content/archive_names.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/mirror_url.h"
#include "lobby/downloads/stop_flag.h"
#include "lobby/session/windows_conventions.h"
#include "platform/regular_file.h"
#include "platform/unique_name.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

// Both constants are long because curl_easy_setopt is variadic and reads these options as long; a
// plain int could be misread.
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kReceiveBufferBytes = 512 * 1024;

// Shared by the two callbacks and the code that words a failure. It owns neither the descriptor
// nor the progress function, so both must outlive the transfer.
struct Transfer {
  using Clock = std::chrono::steady_clock;
  int fd = -1;
  bool writeFailed = false;
  int writeError = 0;  // errno of the failed write, before libcurl runs on
  int lastPercent = -1;
  const std::function<void(int)>* progress = nullptr;
  uint64_t written = 0;
  // Zero means no cap.
  uint64_t maxBytes = 0;
  bool tooLarge = false;
  // The stall watch: when the received byte count last changed.
  int stallSeconds = kDefaultStallSeconds;
  curl_off_t lastReceived = -1;
  Clock::time_point lastChange = Clock::now();
  bool stalled = false;
  // The speed floor: a window of stallSeconds must bring at least
  // kMinTransferBytesPerSecond a second (libcurl's low-speed limit, checked
  // here so that a stall is told apart from a trickle).
  Clock::time_point windowStart = Clock::now();
  curl_off_t windowReceived = -1;  // -1: no window yet
  bool tooSlow = false;
};

// The libcurl body callback: returning fewer bytes than were handed over makes libcurl fail the
// transfer.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t total = size * count;
  // Compares with the room left rather than adding, so the unsigned sum cannot wrap. With a cap of
  // 100 and 90 written, 10 bytes are left: a block of 10 passes, one of 16 is refused before any
  // of it is written.
  if (transfer->maxBytes > 0 && total > transfer->maxBytes - std::min(transfer->written, transfer->maxBytes)) {
    transfer->tooLarge = true;
    return 0;
  }
  transfer->written += total;
  if (!platform::WriteFully(transfer->fd, data, total)) {
    transfer->writeFailed = true;
    transfer->writeError = errno;
    return 0;  // makes libcurl end the transfer
  }
  return total;
}

// The libcurl progress callback: a nonzero return ends the transfer with
// CURLE_ABORTED_BY_CALLBACK. The stop is looked at first, so it is honoured even when no bytes
// move.
int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (StopRequested()) return 1;
  // libcurl calls this about once a second also while nothing arrives.
  const auto clock = Transfer::Clock::now();
  // The count starts at -1, so even a first call with 0 bytes counts as a change and starts the
  // stall clock there.
  if (now != transfer->lastReceived) {
    transfer->lastReceived = now;
    transfer->lastChange = clock;
  } else if (clock - transfer->lastChange >= std::chrono::seconds(transfer->stallSeconds)) {
    transfer->stalled = true;
    return 1;
  }
  // The first window opens with the first data: before it only a stall ends
  // the transfer.
  if (transfer->windowReceived < 0 && now > 0) {
    // The base is 0, not the current count, so the bytes of this first report count towards the
    // first window.
    transfer->windowStart = transfer->lastChange;
    transfer->windowReceived = 0;
  }
  // Windows follow one another and do not slide. If the floor were 1000 bytes a second and the
  // window 60 seconds, a count going from 200000 to 250000 would fail, since 50000 is under 60000;
  // reaching 260000 would open the next window from there.
  if (transfer->windowReceived >= 0 && clock - transfer->windowStart >= std::chrono::seconds(transfer->stallSeconds)) {
    if (now - transfer->windowReceived < kMinTransferBytesPerSecond * transfer->stallSeconds) {
      transfer->tooSlow = true;
      return 1;
    }
    transfer->windowStart = clock;
    transfer->windowReceived = now;
  }
  // The total is 0 while the server has not told a length; no percent can be given then, but the
  // checks above have already run.
  if (total <= 0 || !transfer->progress || !*transfer->progress) return 0;
  long long percent = static_cast<long long>(now) * 100 / static_cast<long long>(total);
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  // Reports a percent only when it changes, as libcurl calls far more often than that. The
  // division truncates: 2 of 3 bytes gives 66, and 100 needs the whole length.
  if (percent != transfer->lastPercent) {
    transfer->lastPercent = static_cast<int>(percent);
    (*transfer->progress)(transfer->lastPercent);
  }
  return 0;
}

// Global set-up is not thread-safe in every libcurl build, so call_once lets concurrent downloads
// wait for a single initialisation.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Frees the handle on every way out of the download. It must not be copied, or the handle would be
// cleaned up twice. The handle is null when libcurl could not create one.
struct EasyHandle {
  CURL* handle = curl_easy_init();
  ~EasyHandle() {
    if (handle) curl_easy_cleanup(handle);
  }
};

// The transfer's rules: http and https only, never from https down to http,
// at most five redirects, certificates and host names checked, the size cap;
// its body and progress go to `transfer`.
void SetTransferOptions(CURL* h, const std::string& url, const DownloadLimit& limit, Transfer& transfer,
                        char* errorText) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // A credential is sent to the address's own host alone, never to one a
  // redirect leads to.
  curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Once on https, a redirect may not go back to plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, IsSecureWebAddress(url) ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxDownloadRedirects);
  // This stops a file whose announced length is over the cap; WriteBody counts the bytes itself
  // for servers that announce none.
  if (limit.bytes > 0) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit.bytes));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Without this an error page, such as the body of a 404, would be written out as if it were the
  // file.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its timeouts, which is unsafe in a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Limits the connection phase alone. No limit is set on the whole transfer, so a large file may
  // take long as long as OnProgress is content.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);

  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Marvolund");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  // Progress is off by default in libcurl; left so, OnProgress would not run and neither a stop
  // nor a stall would be noticed.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
}

// Why a transfer failed: for the log, and in plain words for the player.
struct FailureWords {
  std::string logged;
  FetchFailure plain;
};

// Later checks overwrite earlier ones, so the most specific cause wins over libcurl's generic
// text. The handle must still be open, since the status and the byte counts are read from it.
FailureWords WordsForFailure(CURLcode code, CURL* h, const Transfer& transfer, const char* errorText,
                             const DownloadLimit& limit) {
  std::string why = errorText[0] ? errorText : curl_easy_strerror(code);
  if (code == CURLE_ABORTED_BY_CALLBACK && StopRequested()) why = StoppedText();
  if (code == CURLE_ABORTED_BY_CALLBACK && transfer.stalled) why = StalledText(transfer.stallSeconds);
  if (code == CURLE_ABORTED_BY_CALLBACK && transfer.tooSlow) why = TooSlowText(transfer.stallSeconds);
  if (transfer.writeFailed) why = std::string("cannot write the file: ") + std::strerror(transfer.writeError);
  FetchFailure plain{FetchFailure::Kind::Other, why};
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    plain = HttpStatusFailure(status);
  } else if (code == CURLE_PARTIAL_FILE) {
    // The expected length stays -1 when unknown. The player then reads "received 500 of more
    // bytes", otherwise "received 500 of 1200 bytes".
    curl_off_t received = 0;
    curl_off_t expected = -1;
    curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    plain.text = "received " + std::to_string(received) + " of " +
                 (expected >= 0 ? std::to_string(expected) : std::string("more")) + " bytes";
  }
  // The cap can be hit in WriteBody, where libcurl sees just a write error, or in libcurl itself;
  // both get the same words.
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    return {"refused: " + LimitText(limit), {FetchFailure::Kind::Other, LimitText(limit)}};
  return {why, plain};
}

}  // namespace

// The type is judged by a separate name because the staged file does not bear its final one yet. A
// name that is not a one-file archive passes unchecked.
bool IsPlausibleContentFile(const fs::path& file, const std::string& nameForType) {
  return !IsOneFileArchive(nameForType) || LooksLikeItsArchiveKind(file, nameForType);
}

// Returns true only once the file stands under its target name. `failure` may be null; the log
// gets its line either way.
bool DownloadFileBuiltin(const std::string& url, const fs::path& target, std::vector<std::string>& log,
                         const std::function<void(int)>& progress, const DownloadLimit& limit, FetchFailure* failure,
                         const AddressCredential& credential) {
  fs::path folder;
  std::string error;
  auto say = [&](const std::string& why) {
    if (failure) *failure = {FetchFailure::Kind::Other, why};
  };
  if (!CreateFolderFor(target, folder, error)) {
    log.push_back("sync: failed to create download directory: " + error);
    say("cannot write to the folder " + target.parent_path().string() + ": " + error);
    return false;
  }
  log.push_back("sync running: built-in download " + RedactUrl(url) + " -> " + target.string());
  if (!IsWebAddress(url)) {
    log.push_back("sync: download refused: only http and https addresses are fetched: " + RedactUrl(url));
    say("not an http or https address");
    return false;
  }
  const std::string problem = CredentialProblem(credential);
  // A user name or password may come only through `credential`, not inside the address. Addresses
  // are logged through RedactUrl, here too.
  if (FindUrlCredentials(url).length > 0 || !problem.empty()) {
    log.push_back("sync: download refused: " +
                  (problem.empty() ? "the address holds a user name or password" : problem) + ": " + RedactUrl(url));
    say(problem.empty() ? "the address holds a user name or password"
                        : "the address cannot be used as written: " + problem);
    return false;
  }

  // The body streams into a hidden file beside the target, which takes the
  // target's name only once it is complete and plausible.
  StagedPath part((folder / target.filename()).string(), StagedPath::Kind::File, true);
  if (!part.Ok()) {
    log.push_back("sync: cannot create a temporary file in " + folder.string() + ": " + part.Error());
    say("cannot write to the folder " + folder.string() + ": " + part.Error());
    return false;
  }
  const std::string& partName = part.TempPath();
  Transfer transfer;
  transfer.fd = part.Descriptor();
  transfer.progress = &progress;
  transfer.maxBytes = limit.bytes;
  transfer.stallSeconds = StallLimitSeconds();
  // Callers build `why` before the staged file is dropped, so strerror texts are taken before
  // Discard can change errno.
  auto discard = [&](const std::string& why) {
    part.Discard();
    log.push_back(why);
    return false;
  };

  InitCurlOnce();
  EasyHandle easy;
  if (!easy.handle) return discard("sync: download failed: libcurl could not start a transfer");
  char errorText[CURL_ERROR_SIZE] = {};
  SetTransferOptions(easy.handle, url, limit, transfer, errorText);
  if (credential.present) {
    curl_easy_setopt(easy.handle, CURLOPT_USERNAME, credential.user.c_str());
    curl_easy_setopt(easy.handle, CURLOPT_PASSWORD, credential.password.c_str());
  }
  const CURLcode code = curl_easy_perform(easy.handle);
  if (code != CURLE_OK) {
    const FailureWords words = WordsForFailure(code, easy.handle, transfer, errorText, limit);
    if (failure) *failure = words.plain;
    return discard("sync: download failed: " + words.logged + " (" + RedactUrl(url) + ")");
  }
  // Works on the open descriptor, so it has to come before the close.
  if (!platform::SetFileMode(transfer.fd, 0644, &error)) {
    say("cannot write the file: " + error);
    return discard("sync: download failed: cannot write the file: " + error);
  }
  // Some file systems report a failed write only at close, so the result is checked before the
  // file is accepted.
  if (!part.CloseDescriptor()) {
    const std::string why = std::strerror(errno);
    say("cannot write the file: " + why);
    return discard("sync: download failed: cannot write the file: " + why);
  }
  // Runs on the closed file and before the rename, so a web page sent in place of an archive does
  // not take the target's name.
  if (!IsPlausibleContentFile(partName, target.filename().string())) {
    say("not a map archive");
    return discard("sync: downloaded file is not a valid Spring archive: " + target.string());
  }
  if (!part.Commit()) {
    say("cannot write to the folder " + folder.string() + ": " + part.Error());
    return discard("sync: download failed: cannot move the file into place: " + part.Error());
  }
  return true;
}

}  // namespace palvestrine
