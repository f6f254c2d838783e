#pragma once
// Folders that only their owner may enter, for files that must not sit at a
// predictable name in a shared place (start scripts, logs of child programs).

#include <string>

namespace platform {

// Makes `path` (and its missing parents, with the usual permissions) and
// leaves `path` itself a real folder of this user with mode 0700. An
// existing folder of this user is narrowed to 0700. False with the reason in
// `error` when it cannot be made, or when the name holds a link, something
// that is not a folder, or another user's folder.
bool MakePrivateFolder(const std::string& path, std::string* error);

}  // namespace platform
