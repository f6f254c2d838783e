/*
 * Every change first saves what the variable held, or that it was unset, and the destructor undoes
 * the changes.
 */
#pragma once
// Sets or unsets environment variables for one test and restores them after.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv() {
    // Newest first, so the oldest saved state wins: an unset variable Set to 1 and then 2 goes
    // back to 1, then to unset.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  ScopedEnv& Set(const std::string& name, const std::string& value) {
    Remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
    return *this;
  }
  ScopedEnv& Unset(const std::string& name) {
    Remember(name);
    ::unsetenv(name.c_str());
    return *this;
  }

 private:
  void Remember(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    // Copied before the change, which may invalidate getenv's pointer; nullopt keeps unset apart
    // from empty.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace test
