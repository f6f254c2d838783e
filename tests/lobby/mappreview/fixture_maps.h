#pragma once
// Real maps made by the fixture script (compiled by the engine's own map
// compiler) into a temporary folder, once per test program.

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace test {

// Folder holding NAME.smf, NAME.smt, NAME.sdz and NAME.sd7 for a map of
// `size` map units, named "Map<size>".
inline std::filesystem::path FixtureMapFolder(int size) {
  static std::unique_ptr<TempDir> root;
  static std::map<int, std::filesystem::path> made;
  if (!root) root = std::make_unique<TempDir>();
  auto it = made.find(size);
  if (it != made.end()) return it->second;
  const std::filesystem::path folder = root->path() / ("size" + std::to_string(size));
  const std::string log = (root->path() / "make-map.log").string();
  if (RunProgram({FixtureScript("make-map.sh"), folder.string(), "Map" + std::to_string(size), std::to_string(size)},
                 log) != 0)
    throw std::runtime_error("make-map.sh failed; see " + log);
  made[size] = folder;
  return folder;
}

inline std::string FixtureMap(int size, const std::string& extension) {
  return (FixtureMapFolder(size) / ("Map" + std::to_string(size) + extension)).string();
}

}  // namespace test
