#pragma once
// The per-user folders of the lobby. With the Windows switch on they follow
// the Windows layout (APPDATA, LOCALAPPDATA, USERPROFILE, then a Wine prefix);
// otherwise the XDG base folders. Nothing is created here.

#include <filesystem>

namespace palvestrine {

// Where marvolund.json lives: {APPDATA}/Marvolund, or $XDG_CONFIG_HOME/Marvolund
// (default ~/.config/Marvolund).
std::filesystem::path RoamingConfigDir();
// {LOCALAPPDATA}/Marvolund, or $XDG_DATA_HOME/Marvolund (default
// ~/.local/share/Marvolund).
std::filesystem::path LocalDataDir();
// Per-user cache and temporary files: $XDG_CACHE_HOME/Marvolund (default
// ~/.cache/Marvolund) whatever the Windows switch says, since this build's
// system temporary folder is shared by every user.
std::filesystem::path UserCacheDir();
// The home folder the folders above fall back on.
std::filesystem::path ProfileHomeDir();

}  // namespace palvestrine
