/*
 * Keeps one process-wide notice text and derives a log path for each process.
 */
#include "framework/core/home_sharing.h"

#include <filesystem>
#include <utility>

namespace ostrel {

namespace {
// Created at first use, so it is ready even for calls made during static initialisation.
std::string& Notice() {
  static std::string notice;
  return notice;
}
}  // namespace

const std::string& HomeSharingNotice() { return Notice(); }

void SetHomeSharingNotice(std::string notice) { Notice() = std::move(notice); }

std::string SideInfoLogPath(const std::string& infoLogPath, int processId) {
  const std::filesystem::path path(infoLogPath);
  // Only the last extension moves behind the number: "logs/a.b.txt" with 42 becomes
  // "logs/a.b-42.txt".
  return (path.parent_path() / (path.stem().string() + "-" + std::to_string(processId) + path.extension().string()))
      .string();
}

}  // namespace ostrel
