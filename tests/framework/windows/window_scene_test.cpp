// The demo desktop drawn by the real core under the test display and read
// back as a PNG: two overlapping framed windows, a widget clipped to its
// window, a footer with its segments and a notification.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/render/image_decode.h"
#include "tests/support/layout_lines.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

struct Image {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  const uint8_t* At(long x, long y) const { return &px[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4]; }
};

void ExpectColour(const Image& img, long x, long y, double r, double g, double b, const char* what) {
  const uint8_t* p = img.At(x, y);
  EXPECT_NEAR(p[0], r * 255, 3) << what << " at " << x << "," << y;
  EXPECT_NEAR(p[1], g * 255, 3) << what << " at " << x << "," << y;
  EXPECT_NEAR(p[2], b * 255, 3) << what << " at " << x << "," << y;
}

// The brightest channel in a box: text shows as bright pixels.
int Brightest(const Image& img, long x0, long y0, long x1, long y1) {
  int best = 0;
  for (long y = y0; y < y1; ++y)
    for (long x = x0; x < x1; ++x) best = std::max({best, int{img.At(x, y)[0]}, int{img.At(x, y)[1]}});
  return best;
}

}  // namespace

TEST(WindowSceneTest, OverlappingFramedWindowsAClippedWidgetAFooterAndANotification) {
  test::TempDir dir;
  const std::string png = (dir.path() / "scene.png").string();
  const test::ProcessResult run =
      test::RunProcess(WINDOW_DEMO_TOOL, {"marvolund-window-demo", "--snapshot", png, "--size", "1280x720"},
                       platform::CurrentEnvironment(), "", std::chrono::seconds(120));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const test::Layout layout = test::ParseLayout(run.output);
  ASSERT_TRUE(layout.count("window 2") && layout.count("window 3") && layout.count("widget 2.1") &&
              layout.count("footer 3"))
      << run.output;
  const test::LayoutEntry& back = layout.at("window 2");
  const test::LayoutEntry& front = layout.at("window 3");
  const test::LayoutEntry& wide = layout.at("widget 2.1");
  const test::LayoutEntry& footer = layout.at("footer 3");

  Image img;
  std::string error;
  ASSERT_TRUE(LoadImageRGBA(png, img.px, img.w, img.h, &error)) << error;
  ASSERT_EQ(img.w, 1280);
  ASSERT_EQ(img.h, 720);

  // The back window's own background, left of the front window.
  ExpectColour(img, back.at("x") + 40, back.at("y") + back.at("h") - 40, 0.16, 0.22, 0.34, "back window");
  // Where they overlap the front window is drawn over the back one.
  ExpectColour(img, front.at("x") + 60, back.at("y") + back.at("h") - 40, 0.12, 0.30, 0.18, "front over back");
  // The widget reaches past its window's right edge but is drawn only inside it.
  const long wideY = wide.at("y") + wide.at("h") / 2;
  ASSERT_GT(wide.at("x") + wide.at("w"), back.at("x") + back.at("w") + 40);
  ExpectColour(img, back.at("x") + back.at("w") - 30, wideY, 0.95, 0.45, 0.1, "widget inside its window");
  ExpectColour(img, back.at("x") + back.at("w") + 30, wideY, 0, 0, 0, "widget clipped at its window");
  // The footer strip with its three segments: dark fill, bright text at the left and right.
  const long fy = footer.at("y") + footer.at("h") / 2;
  const long fx = footer.at("x"), fw = footer.at("w");
  ExpectColour(img, fx + fw / 4, fy, 0.1 * 0.95 + 0.12 * 0.05, 0.1 * 0.95 + 0.30 * 0.05, 0.14 * 0.95 + 0.18 * 0.05,
               "footer fill");
  EXPECT_GT(Brightest(img, fx, footer.at("y"), fx + 80, footer.at("y") + footer.at("h")), 180) << "left segment";
  EXPECT_GT(Brightest(img, fx + fw - 80, footer.at("y"), fx + fw, footer.at("y") + footer.at("h")), 180)
      << "right segment";
  // The notification in the top-right corner: its panel and its text.
  ExpectColour(img, 1280 - 24, 30, 0.08 * 0.98, 0.14 * 0.98, 0.11 * 0.98, "notification panel");
  EXPECT_GT(Brightest(img, 700, 20, 1260, 60), 200) << "notification title";
  ExpectColour(img, 1280 - 8, 60, 0, 0, 0, "right of the notification");
}
