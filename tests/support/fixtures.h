#pragma once
// The engine-content fixture scripts (make-map.sh, make-game.sh, ...).

#include <cstdlib>
#include <string>

namespace test {

inline std::string FixtureScript(const std::string& name) {
  const char* dir = std::getenv("MARVOLUND_FIXTURES_DIR");
  return std::string(dir && *dir ? dir : "/work/shared/fixtures") + "/" + name;
}

}  // namespace test
