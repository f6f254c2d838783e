// The snapshot tool opens the program's window, draws every primitive and
// writes a PNG; the picture is read back through the image decoder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/render/image_decode.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(RenderSnapshotTest, WritesTheFrameAsPng) {
  test::TempDir dir;
  const std::string png = (dir.path() / "frame.png").string();
  ASSERT_EQ(test::RunProgram({RENDER_SNAPSHOT_TOOL, png}, (dir.path() / "tool.log").string()), 0);

  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(LoadImageRGBA(png, px, w, h, &error)) << error;
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 450);
  auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; };
  // The red rectangle near the top-left (rows are top first).
  EXPECT_NEAR(at(40, 34)[0], 230, 3);
  EXPECT_NEAR(at(40, 34)[1], 51, 3);
  // The blue bar survives only inside its stencil clip.
  EXPECT_NEAR(at(520, 371)[2], 255, 3);
  EXPECT_LT(at(380, 371)[2], 100);
  EXPECT_LT(at(720, 371)[2], 100);
}

}  // namespace
