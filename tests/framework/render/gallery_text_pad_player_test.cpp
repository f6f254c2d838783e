// A player at the gallery's text pad: clicks into it, types a word and a new
// line, takes a character back, saves with Ctrl+S, and finds the file whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/display_player.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"

namespace {

using namespace std::chrono_literals;

std::filesystem::path FindFile(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == name) return it->path();
  return {};
}

TEST(GalleryTextPadPlayerTest, TypesEditsAndSavesTheWholeText) {
  test::TempDir dir;
  test::DisplayPlayer player(GALLERY_PROGRAM, {GALLERY_PROGRAM, "--family", "textpad"}, dir.path(),
                             test::ProgramEnvironment(dir.path()));
  // Hang guards only: under AddressSanitizer on a busy machine the window
  // comes before the GL context, and the first layout after two frames, each
  // of which takes seconds there.
  ASSERT_TRUE(player.WaitForWindow(test_time::Scaled(120s))) << player.Output();
  test::LayoutEntry pad;
  ASSERT_TRUE(player.WaitForLayout(
      [&pad](const test::Layout& layout) {
        const auto it = layout.find("widget textpad.pad");
        if (it == layout.end()) return false;
        pad = it->second;
        return true;
      },
      test_time::Scaled(120s)))
      << player.Output();
  const long startBytes = pad["bytes"];

  // Into the pad, then to the end of its first line.
  ASSERT_TRUE(player.MoveTo(pad["x"] + pad["w"] / 2, pad["y"] + pad["h"] / 2));
  ASSERT_TRUE(player.Press() && player.Release());
  ASSERT_TRUE(player.Key("End"));
  for (const char* key : {"space", "o", "k", "x", "BackSpace", "Return"}) ASSERT_TRUE(player.Key(key)) << key;
  ASSERT_TRUE(player.WaitForLayout(
      [startBytes](const test::Layout& layout) {
        const auto it = layout.find("widget textpad.pad");
        return it != layout.end() && it->second.at("bytes") == startBytes + 4;
      },
      test_time::Scaled(60s)))
      << player.Output();

  ASSERT_TRUE(player.Key("ctrl+s"));
  ASSERT_TRUE(player.WaitForLayout(
      [](const test::Layout& layout) {
        const auto it = layout.find("widget textpad.pad");
        return it != layout.end() && it->second.count("saved") && it->second.at("saved") == 1;
      },
      test_time::Scaled(60s)))
      << player.Output();
  const std::filesystem::path saved = FindFile(dir.path() / "data", "ravavaz.txt");
  ASSERT_FALSE(saved.empty());
  const std::string text = test::ReadFile(saved);
  EXPECT_EQ(text.rfind("Character-grid text pad ok\n\n", 0), 0u) << text;
  EXPECT_EQ(static_cast<long>(text.size()), startBytes + 4);

  EXPECT_EQ(player.KeyUntilItQuits("F10"), 0);
}

}  // namespace
