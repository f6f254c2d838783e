// Environment lists for children, and this process's own environment.

#include "platform/process_environment.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

void SetEnvironmentVariable(std::vector<std::string>& environment, const std::string& name, const std::string& value) {
  const std::string prefix = name + "=";
  bool set = false;
  for (auto it = environment.begin(); it != environment.end();) {
    if (it->compare(0, prefix.size(), prefix) != 0) {
      ++it;
    } else if (!set) {
      *it = prefix + value;
      set = true;
      ++it;
    } else {
      it = environment.erase(it);  // a repeated name would leave the child a choice
    }
  }
  if (!set) environment.push_back(prefix + value);
}

void UnsetEnvironmentVariable(std::vector<std::string>& environment, const std::string& name) {
  const std::string prefix = name + "=";
  std::erase_if(environment, [&](const std::string& entry) { return entry.compare(0, prefix.size(), prefix) == 0; });
}

void RemoveOwnEnvironmentVariable(const std::string& name) {
  // unsetenv only unlinks the entry: the bytes stay in the block the process
  // started with, which /proc/<pid>/environ shows for the whole run and
  // every fork copies. They are blanked where they lie first.
  const std::string prefix = name + "=";
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) continue;
    char* value = *entry + prefix.size();
    std::memset(value, 0, std::strlen(value));
  }
  ::unsetenv(name.c_str());
}

}  // namespace platform
