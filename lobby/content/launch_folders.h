#pragma once
// Where start scripts and engine.log go: the folder the settings name, or a
// folder only this user may enter. Never a fixed name in a shared temporary
// folder, where another user could plant a file or a link first.

#include <filesystem>
#include <string>

namespace palvestrine {

// "ostrel-palvestrine" in the per-user cache folder (UserCacheDir).
std::filesystem::path DefaultLaunchFolder();

// Creates `configured` with its parents or, when it is empty, the private
// default folder (mode 0700). Gives the folder as an absolute path, since the
// engine runs in a working folder of its own. False with the system's reason
// in `error` when the folder cannot be made.
bool PrepareLaunchFolder(const std::filesystem::path& configured, std::filesystem::path& folder, std::string& error);

}  // namespace palvestrine
