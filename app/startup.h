#pragma once
// The program's start-up before the core exists: its root folder and the
// framework's folder layout.

// Finds the root (the folder holding "assets" at or above the program's own
// file), then sets the framework's folders (root, root/assets and the per-user
// data folder as runtime folder, without creating the whole tree), parses the
// options and fixes the window size at 1600x900.
void SetUpFolders(int argc, const char* const* argv);
