/*
 * Picks a reader by archive kind and returns the map info text, or an empty string on failure.
 * Both readers stop at kMaxMapInfoBytes and count a text that reached it as a success, even though
 * the reading was cut short. The 7-Zip path polls a child process, which also has a time limit.
 */
#include "lobby/mappreview/files/map_info_text.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "framework/core/ascii_text.h"
#include "lobby/content/archive_names.h"
#include "lobby/mappreview/files/zip_reader.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/settings.h"
#include "platform/child_process.h"

namespace palvestrine {
namespace {

constexpr double kToolSeconds = 20.0;

std::string ReadZipMapInfo(const std::string& archive) {
  ZipArchive zip;
  std::string error;
  if (!zip.Open(archive, &error)) return {};
  for (const ZipEntry& entry : zip.Entries()) {
    // The whole entry name is compared, so "maps/mapinfo.lua" does not match.
    if (AsciiLower(entry.name) != "mapinfo.lua") continue;
    // The name stands near the top: a text over the cap is read up to it.
    std::string text;
    const bool read = zip.ReadEntry(entry, entry.uncompressedSize, [&](const uint8_t* data, size_t length) {
      // Only what still fits is appended: with 1048000 bytes held, a chunk of 1000 adds 576.
      text.append(reinterpret_cast<const char*>(data), std::min(length, kMaxMapInfoBytes - text.size()));
      return text.size() < kMaxMapInfoBytes;
    });
    return read || text.size() == kMaxMapInfoBytes ? text : std::string();
  }
  return {};
}

// `7z e -so`: the one file on standard output, its name matched in any case.
std::string ReadSevenZipMapInfo(const std::string& archive, const std::string& tool) {
  if (tool.empty()) return {};
  platform::ChildProcess child;
  platform::ChildOptions options;
  options.program = tool;
  // The "--" ends the switches, so an archive name starting with '-' is not taken for one.
  options.arguments = {tool, "e", "-so", "-bd", "-ssc-", "--", archive, "mapinfo.lua"};
  options.environment = ChildEnvironment();
  options.captureOutput = true;
  options.separateErrorOutput = true;
  options.ownProcessGroup = true;
  options.endWithParent = true;
  std::string why;
  if (!child.Start(options, &why)) return {};
  std::string text;
  const auto start = std::chrono::steady_clock::now();
  while (!child.WaitFor(0.02)) {
    text += child.ReadOutput();
    // Drained and dropped, so that the tool does not stall on a full error pipe.
    child.ReadErrorOutput();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (text.size() >= kMaxMapInfoBytes) {
      child.Terminate(2.0);
      return std::string(CutField(text, kMaxMapInfoBytes));
    }
    if (seconds > kToolSeconds) {
      child.Terminate(2.0);
      return {};
    }
  }
  // Picks up what the tool wrote between the last read and its exit.
  text += child.ReadOutput();
  const platform::ChildStatus status = child.Poll();
  // Tested before the exit code, which does not matter once the cap is reached.
  if (text.size() >= kMaxMapInfoBytes) {
    return std::string(CutField(text, kMaxMapInfoBytes));
  }
  if (status.state != platform::ChildState::Exited || status.exitCode != 0) return {};
  return text;
}

}  // namespace

std::string ReadArchiveMapInfo(const std::filesystem::path& archive, const std::string& sevenZipTool) {
  // An archive of no known kind gives null and goes to the 7-Zip tool too.
  const ArchiveKind* kind = ArchiveKindOf(archive);
  if (kind && kind->form == ArchiveForm::Zip) return ReadZipMapInfo(archive.string());
  return ReadSevenZipMapInfo(archive.string(), sevenZipTool);
}

}  // namespace palvestrine
