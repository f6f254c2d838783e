#include "lobby/downloads/engine_unpack.h"

#include <system_error>

#include "framework/core/ascii_text.h"
#include "framework/core/atomic_file.h"
#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/engine_archive_listing.h"
#include "lobby/downloads/tool_discovery.h"
#include "platform/unique_name.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

bool IsTarName(const std::string& lowerName) {
  return lowerName.ends_with(".tar.gz") || lowerName.ends_with(".tgz") || lowerName.ends_with(".tar.xz") ||
         lowerName.ends_with(".tar");
}

// The tool that unpacks the archive: tar for a tar archive, else 7-Zip;
// empty, said in the log, when it is not there.
std::string UnpackTool(const fs::path& archive, bool tar, const std::string& sevenZip, std::vector<std::string>& log) {
  const std::string tool = tar ? FindTool("", {"tar"}) : sevenZip;
  if (tool.empty())
    log.push_back("sync: cannot extract " + archive.string() + " because " + (tar ? "tar" : "7z") + " is unavailable");
  return tool;
}

// Runs the tool that unpacks the archive into `fresh`; a failure for want of
// disk space says so.
bool UnpackInto(const std::string& tool, bool tar, const fs::path& archive, const fs::path& fresh,
                std::vector<std::string>& log, std::string* refusal, bool* diskFull) {
  const std::vector<std::string> unpack =
      tar ? std::vector<std::string>{CommandPathText(tool),    "-xf",
                                     CommandPathText(archive), "-C",
                                     CommandPathText(fresh),   "--no-same-owner",
                                     "--no-same-permissions"}
          : std::vector<std::string>{CommandPathText(tool), "x", "-y", "-o" + CommandPathText(fresh),
                                     CommandPathText(archive)};
  CommandResult unpacked;
  const bool ok = RunSyncCommand(unpack, log, {}, kToolTimeLimitSeconds, {}, &unpacked);
  if (!ok && FailedOnFullDisk(CombinedOutput(unpacked), fresh.string())) {
    log.push_back("sync: no space left on the disk to unpack " + archive.string());
    if (refusal) *refusal = "there is no space left on the disk to unpack it";
    if (diskFull) *diskFull = true;
  }
  return ok;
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
      if (total > kMaxUnpackedEngineBytes) return "the unpacked archive is too large";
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

}  // namespace

bool ExtractEngineArchive(const fs::path& archive, const fs::path& target, const std::string& sevenZip,
                          std::vector<std::string>& log, std::string* refusal, bool* diskFull) {
  fs::path parent;
  std::string error;
  if (!CreateFolderFor(target, parent, error)) {
    log.push_back("sync: failed to create engine directory: " + error);
    return false;
  }
  const bool tar = IsTarName(AsciiLower(archive.string()));
  const std::string tool = UnpackTool(archive, tar, sevenZip, log);
  if (tool.empty()) return false;
  auto refuse = [&](const std::string& problem) {
    log.push_back("sync: refusing engine archive " + archive.string() + ": " + problem);
    if (refusal) *refusal = problem;
    return false;
  };
  std::string problem = EngineArchiveListingProblem(tool, archive, tar);
  if (!problem.empty()) return refuse(problem);

  // Unpacked into a hidden folder beside the target; a failure leaves nothing.
  StagedPath staged((parent / target.filename()).string(), StagedPath::Kind::Folder, true);
  if (!staged.Ok()) {
    log.push_back("sync: cannot create a folder to unpack into: " + staged.Error());
    return false;
  }
  const fs::path fresh = staged.TempPath();
  if (!UnpackInto(tool, tar, archive, fresh, log, refusal, diskFull)) return false;
  problem = NormaliseModes(fresh);
  if (problem.empty()) problem = TreeProblem(fresh);
  if (!problem.empty()) return refuse(problem);
  if (!MoveIntoPlace(staged, target, problem)) {
    log.push_back("sync: cannot move the engine into " + target.string() + ": " + problem);
    return false;
  }
  return true;
}

}  // namespace palvestrine
