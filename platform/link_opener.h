#pragma once
// Handing a web address to the desktop's opener (xdg-open), which starts the
// user's browser.

#include <string>
#include <vector>

#include "platform/child_process.h"

namespace platform {

// The opener's path in the folders of `searchPath` (a PATH value); empty when
// none is installed there.
std::string FindLinkOpener(const std::string& searchPath);

// Starts `opener` with the address as its one argument. False with the
// reason when it could not be started.
bool StartLinkOpener(const std::string& opener, const std::string& url, const std::vector<std::string>& environment,
                     ChildProcess& child, std::string& error);

// The opener's exit status that says it found no program for web addresses.
constexpr int kLinkOpenerFoundNoBrowser = 3;

}  // namespace platform
