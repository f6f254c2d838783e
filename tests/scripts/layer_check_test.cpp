// The layer check reads an include's path as the compiler opens it: a "..",
// a "." or a doubled slash does not hide a layer above.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/child_process.h"
#include "tests/support/run_program.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace {

// A tree with the project's layers, a header in framework/windows and one in
// framework/core, and framework/core/planted.cpp holding `include`; the
// check's exit code and what it printed.
test::ProcessResult CheckTreeWith(const std::string& include) {
  const test::TempDir tree;
  const std::filesystem::path root = tree.path();
  std::filesystem::create_directories(root / "cmake");
  std::filesystem::copy_file(test::SourcePath("cmake/layers.txt"), root / "cmake/layers.txt");
  for (const char* folder : {"platform", "framework/core/shell", "lobby", "app"})
    std::filesystem::create_directories(root / folder);
  test::WriteFile(root / "framework/windows/ostrel.h", "#pragma once\n");
  test::WriteFile(root / "framework/core/clock.h", "#pragma once\n");
  test::WriteFile(root / "framework/core/planted.cpp", "#include " + include + "\n");
  return test::RunProcess("/bin/bash", {"bash", test::SourcePath("scripts/check-layers.sh").string(), root.string()},
                          platform::CurrentEnvironment());
}

TEST(LayerCheck, AnIncludeIsReadAsThePathTheCompilerOpens) {
  struct Case {
    const char* include;
    bool refused;
  };
  const Case cases[] = {
      // The window manager's header reached from the core, however written.
      {"\"framework/core/../windows/ostrel.h\"", true},
      {"\"framework//windows/ostrel.h\"", true},
      {"<framework/./windows/ostrel.h>", true},
      {"\"./../windows/ostrel.h\"", true},
      // The core's own header, however written.
      {"\"framework/windows/../core/clock.h\"", false},
      {"\"framework/core/./clock.h\"", false},
      {"\"clock.h\"", false},
      // No folder "missing" beside planted.cpp: the compiler then reads the
      // path from the root, where it names a file of the core.
      {"\"missing/../framework/core/clock.h\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    const test::ProcessResult result = CheckTreeWith(c.include);
    if (c.refused) {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_NE(result.output.find("framework/core/planted.cpp:1: framework/core includes"), std::string::npos)
          << result.output;
      EXPECT_NE(result.output.find("from framework/windows, a layer above it"), std::string::npos) << result.output;
    } else {
      EXPECT_EQ(result.exitCode, 0) << result.output;
    }
  }
}

}  // namespace
