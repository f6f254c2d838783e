#pragma once
// Another running copy of the program uses the same home folder: this copy
// writes its info log to a file of its own and tells the player so.

#include <string>

namespace ostrel {

// What the player is told; empty while this copy is the only one.
const std::string& HomeSharingNotice();
void SetHomeSharingNotice(std::string notice);

// The info log of a copy that shares the home: "infolog.txt" becomes
// "infolog-<pid>.txt" beside it.
std::string SideInfoLogPath(const std::string& infoLogPath, int processId);

}  // namespace ostrel
