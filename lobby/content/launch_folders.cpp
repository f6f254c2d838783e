/*
 * Makes the launch folder exist before giving out its path: an empty setting leads to two private
 * folders, parent first, a set one to an ordinary create with parents, and both ways share the
 * error check at the end.
 */
#include "lobby/content/launch_folders.h"

#include <system_error>

#include "lobby/session/user_folders.h"
#include "platform/private_folder.h"

namespace palvestrine {

std::filesystem::path DefaultLaunchFolder() { return UserCacheDir() / "ostrel-palvestrine"; }

bool PrepareLaunchFolder(const std::filesystem::path& configured, std::filesystem::path& folder, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (configured.empty()) {
    // The cache folder itself is made private too: everything below it is
    // then out of other users' reach.
    if (!platform::MakePrivateFolder(UserCacheDir().string(), &error)) return false;
    if (!platform::MakePrivateFolder(DefaultLaunchFolder().string(), &error)) return false;
    folder = fs::absolute(DefaultLaunchFolder(), ec);
  } else {
    fs::create_directories(configured, ec);
    // The second !ec keeps the system's own reason when is_directory itself fails; only a plain
    // "no" becomes not_a_directory.
    if (!ec && !fs::is_directory(configured, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
      error = ec.message();
      return false;
    }
    folder = fs::absolute(configured, ec);
  }
  if (ec) {
    error = ec.message();
    return false;
  }
  return true;
}

}  // namespace palvestrine
