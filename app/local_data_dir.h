#pragma once
// The program's per-user folder for its own state (logs, window and key-binding
// files).

#include <string>

// $XDG_DATA_HOME/Marvolund (an absolute value only), else
// $HOME/.local/share/Marvolund, else .local/share/Marvolund under the current
// folder.
std::string MarvolundLocalDataDir();
