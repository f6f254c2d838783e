#pragma once
// The engine-content fixture scripts (make-map.sh, make-game.sh, ...) that
// tests/fixtures carries: see its README for what each makes.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/source_path.h"

namespace test {

// The script's path; throws (the test then fails, saying why) when it is
// not there.
inline std::string FixtureScript(const std::string& name) {
  const std::string script = SourcePath("tests/fixtures/" + name).string();
  if (!std::filesystem::exists(script)) throw std::runtime_error("fixture script " + script + " is missing");
  return script;
}

}  // namespace test
