// The X server a pointer-driving test gets of its own (tests/support/
// own_display.sh): the size asked for in MARVOLUND_TEST_SCREEN, and never the
// server of another test running at the same time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "framework/core/environment.h"
#include "platform/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// The size the wrapper was asked for ("WIDTHxHEIGHTxDEPTH").
ScreenSize Asked() {
  const std::string text = EnvironmentValueOr("MARVOLUND_TEST_SCREEN", "1920x1080x24");
  ScreenSize size;
  EXPECT_EQ(std::sscanf(text.c_str(), "%dx%d", &size.width, &size.height), 2) << text;
  return size;
}

std::string Wrapper() { return EnvironmentValueOr("MARVOLUND_SOURCE_DIR", "") + "/tests/support/own_display.sh"; }

}  // namespace

// This test runs under the wrapper itself; the test command runs it at
// 1920x1080 and again at 2560x1440.
TEST(OwnDisplay, TheTestRunsOnAServerOfTheSizeAsked) {
  const ScreenSize asked = Asked();
  const std::string display = EnvironmentValueOr("DISPLAY", "");
  ASSERT_EQ(display.rfind(":", 0), 0u) << display;
  const test::ProcessResult geometry = test::RunProcess("/usr/bin/xdotool", {"xdotool", "getdisplaygeometry"},
                                                        platform::CurrentEnvironment(), "", std::chrono::seconds(60));
  EXPECT_EQ(geometry.exitCode, 0) << geometry.output;
  EXPECT_EQ(geometry.output, std::to_string(asked.width) + " " + std::to_string(asked.height) + "\n");
}

// Two wrapped programs alive at once (each waits to see the other's note)
// are on two servers, each of the size asked; the exit status comes through.
TEST(OwnDisplay, TwoAtOnceGetServersOfTheirOwn) {
  test::TempDir dir;
  const std::string first = (dir.path() / "first").string(), second = (dir.path() / "second").string();
  const auto run = [](const std::string& mine, const std::string& other) {
    const std::string script =
        "xdotool getdisplaygeometry > \"$1.size\" && echo \"$DISPLAY\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\" && "
        "while [ ! -e \"$2\" ]; do sleep 0.05; done; exit 7";
    return test::RunProcess(Wrapper(), {Wrapper(), "sh", "-c", script, "sh", mine, other},
                            platform::CurrentEnvironment(), "", std::chrono::seconds(120));
  };
  auto a = std::async(std::launch::async, run, first, second);
  auto b = std::async(std::launch::async, run, second, first);
  const test::ProcessResult ra = a.get(), rb = b.get();
  EXPECT_EQ(ra.exitCode, 7) << ra.output;
  EXPECT_EQ(rb.exitCode, 7) << rb.output;
  const std::string da = test::ReadFile(first), db = test::ReadFile(second);
  EXPECT_EQ(da.rfind(":", 0), 0u) << da;
  EXPECT_EQ(db.rfind(":", 0), 0u) << db;
  EXPECT_NE(da, db);
  const ScreenSize asked = Asked();
  const std::string size = std::to_string(asked.width) + " " + std::to_string(asked.height) + "\n";
  EXPECT_EQ(test::ReadFile(first + ".size"), size);
  EXPECT_EQ(test::ReadFile(second + ".size"), size);
}
