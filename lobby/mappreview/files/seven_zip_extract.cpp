/*
 * Lists and unpacks map archives by running an external 7-Zip tool as a child process. Both jobs
 * start it through the same helper, then poll it in short waits, draining its output each time and
 * ending it on cancellation, on timeout or when a size cap is passed. A listing is collected as
 * text and parsed once the tool has exited with code 0. An extraction is measured on disk while it
 * runs, then stripped of links and special files and measured again before it counts as good.
 * Neither removes what a failed run left in the output folder.
 */
#include "lobby/mappreview/files/seven_zip_extract.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "lobby/downloads/seven_zip_listing.h"
#include "lobby/downloads/tool_discovery.h"
#include "lobby/session/settings.h"
#include "platform/child_process.h"
#include "platform/executable_path.h"

namespace fs = std::filesystem;

namespace palvestrine {
namespace {

constexpr double kPollSeconds = 0.05;
// Longer than the poll interval because each check walks the whole output tree.
constexpr double kSizeCheckSeconds = 0.25;

// Bytes of the regular files below `folder`, links not followed; false when
// one file passes the per-entry cap.
bool OutputSize(const fs::path& folder, const ArchiveLimits& limits, uint64_t& total) {
  total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    // The tool may still be writing, so an entry that cannot be examined is skipped; the next
    // increment resets `ec` and the walk goes on.
    if (ec || status.type() != fs::file_type::regular) continue;
    const uint64_t size = it->file_size(ec);
    if (ec) continue;
    if (size > limits.maxEntryBytes) return false;
    total += size;
  }
  return true;
}

// Links and special files in the output are removed: a map needs none, and
// a link could lead a later reader out of the folder.
void RemoveNonRegular(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_type type = it->symlink_status(ec).type();
    // An entry whose type cannot be read is neither a file nor a folder here, so it is removed as
    // well.
    if (type != fs::file_type::regular && type != fs::file_type::directory) {
      doomed.push_back(it->path());
      if (type == fs::file_type::symlink) it.disable_recursion_pending();
    }
  }
  // Removed after the walk, since deleting entries under a live iterator could upset it. For a
  // link, fs::remove deletes the link and not its target.
  for (const fs::path& path : doomed) fs::remove(path, ec);
}

}  // namespace

std::string FindSevenZipExecutable() {
  const std::string self = platform::ExecutablePath();
  if (!self.empty()) {
    const fs::path folder = fs::path(self).parent_path();
    // The name is the outer loop, so the first name found in either folder wins over a later name,
    // even when that later one lies in tools.
    for (const std::string& name : kSevenZipNames) {
      for (const fs::path& candidate :
           {folder / "tools" / name, folder / name, folder / "tools" / ExeName(name), folder / ExeName(name)}) {
        if (IsExeFile(candidate)) return candidate.string();
      }
    }
  }
  return FindTool("", kSevenZipNames);
}

namespace {

// Starts 7-Zip with `arguments` after its own name: its output captured, in a
// process group of its own that ends with the program.
bool StartSevenZip(const SevenZipRun& run, std::vector<std::string> arguments, platform::ChildProcess& child,
                   std::string& error) {
  platform::ChildOptions options;
  options.program = run.tool;
  // The argument vector includes argument 0, by convention the program's own name.
  arguments.insert(arguments.begin(), run.tool);
  options.arguments = std::move(arguments);
  options.environment = ChildEnvironment();
  options.captureOutput = true;
  options.ownProcessGroup = true;
  options.endWithParent = true;
  std::string why;
  if (child.Start(options, &why)) return true;
  error = "CreateProcess failed for " + run.tool + " error " + why;
  return false;
}

}  // namespace

// Uses only the tool, archive, time limit and cancel callback of `run`. On failure `entries` is
// empty, as it is cleared first and filled last.
bool ListSevenZipArchive(const SevenZipRun& run, std::vector<SevenZipListedEntry>& entries, std::string& error) {
  entries.clear();
  platform::ChildProcess child;
  if (!StartSevenZip(run, {"l", "-slt", "--", run.archive}, child, error)) return false;
  // A listing is short; more than this is no map archive's.
  constexpr size_t kMaxListingBytes = 16u << 20;
  std::string listing;
  const auto start = std::chrono::steady_clock::now();
  while (!child.WaitFor(kPollSeconds)) {
    // Reading at each poll keeps the pipe from filling up, which would block the tool until the
    // timeout.
    listing += child.ReadOutput();
    if (run.cancelled && run.cancelled()) {
      child.Terminate(2.0);
      error = "stopped: the program is closing";
      return false;
    }
    const bool late = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > run.seconds;
    if (late || listing.size() > kMaxListingBytes) {
      child.Terminate(2.0);
      error = late ? "7zr listing timed out" : "7zr listing is too long";
      return false;
    }
  }
  // Picks up what the tool wrote between the last poll and its exit; without it the end of the
  // listing could be lost.
  listing += child.ReadOutput();
  const platform::ChildStatus status = child.Poll();
  if (status.state != platform::ChildState::Exited || status.exitCode != 0) {
    error = "the archive cannot be listed by 7zr";
    return false;
  }
  entries = ReadSevenZipListing(listing);
  return true;
}

// On false the output folder may hold partial files, and links not yet removed, so its content
// must not be used.
bool RunSevenZipExtract(const SevenZipRun& run, std::string& error) {
  platform::ChildProcess child;
  // "--" ends the switches: an archive name starting with '-' stays a name.
  std::vector<std::string> arguments = {"x", "-y", "-bd", "-o" + run.outputFolder, "--", run.archive};
  // With no entries given, nothing follows the archive name and 7-Zip unpacks everything.
  arguments.insert(arguments.end(), run.entries.begin(), run.entries.end());
  if (!StartSevenZip(run, std::move(arguments), child, error)) return false;

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // The first size check comes a quarter of a second in, so a quicker extraction is measured only
  // after the tool has ended.
  auto lastSizeCheck = start;
  while (!child.WaitFor(kPollSeconds)) {
    child.ReadOutput();  // drained so a full pipe never stalls the tool
    const auto now = Clock::now();
    // The callback is tested first because calling an empty std::function throws.
    if (run.cancelled && run.cancelled()) {
      child.Terminate(2.0);
      error = "stopped: the program is closing";
      return false;
    }
    if (std::chrono::duration<double>(now - start).count() > run.seconds) {
      child.Terminate(2.0);
      std::ostringstream text;
      // A stream prints the default limit as 300, where std::to_string would give 300.000000.
      text << "7zr timed out after " << run.seconds << " seconds";
      error = text.str();
      return false;
    }
    if (std::chrono::duration<double>(now - lastSizeCheck).count() >= kSizeCheckSeconds) {
      lastSizeCheck = now;
      uint64_t total = 0;
      if (!OutputSize(run.outputFolder, run.limits, total) || total > run.limits.maxTotalBytes) {
        child.Terminate(2.0);
        error = "7zr output exceeds the map archive size limit";
        return false;
      }
    }
  }
  child.ReadOutput();
  const platform::ChildStatus status = child.Poll();
  if (status.state == platform::ChildState::Signalled) {
    error = "7zr failed: " + platform::SignalDescription(status.signal);
    return false;
  }
  if (status.state != platform::ChildState::Exited) {
    error = "7zr failed: " + status.error;
    return false;
  }
  // 7-Zip exits with 1 for mere warnings; that counts as a failure here too.
  if (status.exitCode != 0) {
    error = "7zr failed with exit code " + std::to_string(status.exitCode);
    return false;
  }
  RemoveNonRegular(run.outputFolder);
  uint64_t total = 0;
  // Catches what was written after the last check in the loop, so an archive cannot pass by
  // finishing between two of them.
  if (!OutputSize(run.outputFolder, run.limits, total) || total > run.limits.maxTotalBytes) {
    error = "7zr output exceeds the map archive size limit";
    return false;
  }
  return true;
}

}  // namespace palvestrine
