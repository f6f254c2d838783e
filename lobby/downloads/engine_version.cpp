/*
 * Decides whether a version string may be used at all, words the log line when it may not, and
 * spells out the archive file names to look for. EngineArchiveNames pastes the version in
 * unchecked, so IsSafeEngineVersion has to accept it first.
 */
#include "lobby/downloads/engine_version.h"

#include "lobby/downloads/download_text.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/windows_conventions.h"

namespace palvestrine {

// The length reason wins over the character one: 101 bytes give the first 100, less control
// characters, then "...: longer than 100 characters".
std::string EngineVersionRefusal(const std::string& version) {
  return "sync: refusing engine version " +
         StripControlCharacters(std::string(CutField(version, kMaxEngineVersionBytes))) +
         (version.size() > kMaxEngineVersionBytes
              ? "...: longer than " + std::to_string(kMaxEngineVersionBytes) + " characters"
              : ": only letters, digits and ._+- are allowed");
}

bool IsSafeEngineVersion(const std::string& version) {
  if (version.empty() || version.size() > kMaxEngineVersionBytes || version[0] == '.' || version[0] == '-')
    return false;
  // Spelled-out ASCII ranges keep the result independent of the locale; slashes, blanks and the
  // bytes of accented letters fail.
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

}  // namespace palvestrine
