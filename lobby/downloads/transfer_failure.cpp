#include "lobby/downloads/transfer_failure.h"

#include "lobby/downloads/download_text.h"
#include "lobby/downloads/stop_flag.h"

namespace palvestrine {
namespace {

// The decimal number that starts at `at`, or -1.
long long NumberAt(const std::string& text, size_t at) {
  long long value = -1;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = (value < 0 ? 0 : value * 10) + (text[at] - '0');
    if (value > (1ll << 50)) return -1;
    ++at;
  }
  return value;
}

// The number right after the last occurrence of `marker`, or -1.
long long NumberAfter(const std::string& text, const std::string& marker) {
  const size_t found = text.rfind(marker);
  return found == std::string::npos ? -1 : NumberAt(text, found + marker.size());
}

// What a tool's exit status means, as its manual gives it; `cannotWrite`
// for the statuses that say the file could not be written.
struct ExitMeaning {
  const char* text = nullptr;
  bool cannotWrite = false;
};

// curl's exit statuses (those a download meets).
ExitMeaning CurlExitMeaning(int status) {
  switch (status) {
    case 1: return {"the address uses a protocol that is not allowed"};
    case 3: return {"the address is malformed"};
    case 5:
    case 6: return {"the host name could not be resolved"};
    case 7: return {"could not connect to the server"};
    case 16: return {"HTTP/2 error"};
    case 18: return {"the transfer ended before the whole file arrived"};
    case 22: return {"the server answered with an error"};
    case 23: return {"cannot write the file", true};
    case 26: return {"cannot read a local file"};
    case 27: return {"out of memory"};
    case 28: return {"timed out"};
    case 35: return {"the secure connection could not be made"};
    case 47: return {"too many redirects"};
    case 52: return {"the server sent an empty reply"};
    case 55: return {"sending to the server failed"};
    case 56: return {"receiving from the server failed"};
    case 60: return {"the server's certificate could not be verified"};
    case 61: return {"unknown transfer encoding"};
    case 63: return {"the file is larger than allowed"};
    case 67: return {"the login was refused"};
    case 92: return {"HTTP/2 stream error"};
    default: return {};
  }
}

// wget's exit statuses.
ExitMeaning WgetExitMeaning(int status) {
  switch (status) {
    case 1: return {"the download tool failed"};
    case 2: return {"the download tool's options could not be read"};
    case 3: return {"cannot write the file", true};
    case 4: return {"network failure"};
    case 5: return {"the server's certificate could not be verified"};
    case 6: return {"the login was refused"};
    case 7: return {"protocol error"};
    case 8: return {"the server answered with an error"};
    default: return {};
  }
}

// Why a tool that exited with `status` failed, from what it printed.
FetchFailure ExitReason(int status, const std::string& output, long long received, const std::string& writtenFile) {
  auto other = [](std::string text) { return FetchFailure{FetchFailure::Kind::Other, std::move(text)}; };
  // curl: "The requested URL returned error: 404"; wget: "ERROR 404: Not Found."
  long long http = NumberAfter(output, "returned error: ");
  if (http < 0) http = NumberAfter(output, "ERROR ");
  if (http >= 100 && http < 1000) return HttpStatusFailure(static_cast<long>(http));
  // curl: "transfer closed with N bytes remaining to read".
  const long long remaining = NumberAfter(output, "transfer closed with ");
  if (remaining >= 0 && received >= 0)
    return other("received " + std::to_string(received) + " of " + std::to_string(received + remaining) + " bytes");
  // curl: "curl: (23) Failure writing output to destination".
  std::string toolSaid;
  ExitMeaning meaning;
  const size_t curlLine = output.rfind("curl: (");
  if (curlLine != std::string::npos) {
    const long long code = NumberAt(output, curlLine + 7);
    const size_t text = output.find(") ", curlLine);
    if (code == status && text != std::string::npos) toolSaid = LineFrom(output, text + 2);
    // "Operation too slow. Less than 1024 bytes/sec transferred the last 60 seconds"
    const long long window = NumberAfter(output, "transferred the last ");
    if (status == 28 && toolSaid.find("too slow") != std::string::npos && window > 0)
      return other(TooSlowText(static_cast<int>(window)));
    meaning = CurlExitMeaning(status);
  } else {
    meaning = WgetExitMeaning(status);
    // wget: "Cannot write to 'file' (No space left on device)."
    const size_t cannot = output.rfind("Cannot write to ");
    if (cannot != std::string::npos) {
      const std::string line = LineFrom(output, cannot);
      const size_t open = line.rfind('(');
      const size_t close = line.rfind(')');
      if (open != std::string::npos && close != std::string::npos && close > open)
        toolSaid = line.substr(open + 1, close - open - 1);
    }
  }
  if (meaning.cannotWrite && FailedOnFullDisk("", writtenFile))
    return other("cannot write the file: No space left on device");
  if (meaning.cannotWrite && !toolSaid.empty() && toolSaid.find("No space") != std::string::npos)
    return other("cannot write the file: " + toolSaid);
  if (meaning.text) return other(toolSaid.empty() ? std::string(meaning.text) : meaning.text + (" (" + toolSaid + ")"));
  if (!toolSaid.empty()) return other(toolSaid);
  return other("the download tool failed (exit " + std::to_string(status) + ")");
}

}  // namespace

FetchFailure TransferFailureReason(const CommandResult& result, long long received, const std::string& writtenFile) {
  auto other = [](std::string text) { return FetchFailure{FetchFailure::Kind::Other, std::move(text)}; };
  switch (result.ending) {
    case CommandEnding::Exited: return ExitReason(result.status, CombinedOutput(result), received, writtenFile);
    case CommandEnding::TimedOut: return other("timed out");
    // The runner's and the fetch rules' own words.
    case CommandEnding::Stalled:
    case CommandEnding::TooSlow:
    case CommandEnding::TooLarge:
    case CommandEnding::Stopped:
    case CommandEnding::Refused: return other(result.note);
    // The process's ending, as the runner read it.
    case CommandEnding::NotStarted:
    case CommandEnding::Signalled:
    case CommandEnding::Lost: return other("the download tool " + EndingText(result));
  }
  return other("the download tool " + EndingText(result));
}

}  // namespace palvestrine
