/*
 * Finds xdg-open along a search path and starts it as a child process with one address.
 */
#include "platform/link_opener.h"

#include "platform/executable_file.h"

namespace platform {

std::string FindLinkOpener(const std::string& searchPath) {
  for (const std::string& folder : SearchPathFolders(searchPath)) {
    const std::string candidate = folder + "/xdg-open";
    if (IsUserExecutableFile(candidate)) return candidate;
  }
  return {};
}

bool StartLinkOpener(const std::string& opener, const std::string& url, const std::vector<std::string>& environment,
                     ChildProcess& child, std::string& error) {
  ChildOptions options;
  options.program = opener;
  // The list begins with the program's own name, as argv does, so the address is the first real
  // argument.
  options.arguments = {"xdg-open", url};
  options.environment = environment;
  return child.Start(options, &error);
}

}  // namespace platform
