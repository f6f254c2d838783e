/*
 * Parses window-state text under a nesting limit and decides whether an existing state file may be
 * replaced. A missing file or one holding a json object may be; other content must first be kept
 * under another name. A failed read or a failed keep returns false with the reason in why. The
 * parser reports bad text by throwing, which the check turns into its message.
 */
#include "framework/windows/window_state_text.h"

#include <stdexcept>

#include "framework/core/core.h"
#include "framework/core/json_file.h"
#include "platform/regular_file.h"

nlohmann::json ParseWindowStateText(std::string_view bytes) {
  if (JsonNestingDepth(bytes) > kMaxWindowStateDepth)
    throw std::runtime_error("nested deeper than " + std::to_string(kMaxWindowStateDepth) + " levels");
  return nlohmann::json::parse(bytes);
}

bool KeepUnparsedWindowState(const std::string& path, std::string& why) {
  const platform::FileContents read = platform::ReadRegularFile(path, kMaxWindowStateBytes);
  if (read.status == platform::FileOpenStatus::kMissing) return true;
  if (read.status == platform::FileOpenStatus::kFailed) {
    why = "it cannot be read: " + read.error;
    return false;
  }
  std::string problem;
  try {
    if (ParseWindowStateText(read.bytes).is_object()) return true;
    problem = "it does not hold a json object";
  } catch (const std::exception& e) {
    problem = std::string("it is not valid json (") + e.what() + ")";
  }
  const std::string kept = KeepBrokenJsonFile(path, &why);
  if (kept.empty()) {
    // why already holds the reason from KeepBrokenJsonFile; the right side is built before the
    // assignment replaces it.
    why = problem + " and could not be kept aside: " + why;
    return false;
  }
  CorePrint("(WW) Ostrel::SaveWindowState() '%s': %s; kept it as '%s'\n", path.c_str(), problem.c_str(), kept.c_str());
  return true;
}
