#pragma once
// The engine-content fixture scripts (make-map.sh, make-game.sh, ...). The
// build finds their folder beside the checkout (../shared/fixtures) or takes
// it from MARVOLUND_FIXTURES_DIR, and hands it to every test.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "framework/core/environment.h"

namespace test {

// The script's path; throws (the test then fails, saying why) when the
// fixture folder was not found or lacks the script.
inline std::string FixtureScript(const std::string& name) {
  const std::string dir = EnvironmentValueOr("MARVOLUND_FIXTURES_DIR", "");
  if (dir.empty())
    throw std::runtime_error(
        "the fixture scripts were not found: ../shared/fixtures beside the checkout is missing; "
        "configure with -DMARVOLUND_FIXTURES_DIR=<folder> to name them");
  const std::string script = dir + "/" + name;
  if (!std::filesystem::exists(script))
    throw std::runtime_error("fixture script " + script + " is missing (MARVOLUND_FIXTURES_DIR=" + dir + ")");
  return script;
}

}  // namespace test
