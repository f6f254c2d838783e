/*
 * Pins the exact values of the interface colours and who owns them. Palette functions hand out a
 * reference to one shared object, so their addresses are compared as well as their channels. Level
 * functions instead write into a colour supplied by the caller and return that same object. The
 * last test asks for one palette colour from several threads and expects a single address.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/render/theme.h"

namespace {

void ExpectColor(const GLColor& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

TEST(GLColorTest, DefaultIsOpaqueGreenAndFourFloatsAreKept) {
  ExpectColor(GLColor(), 0.0f, 0.75f, 0.0f, 1.0f);
  ExpectColor(GLColor(0.1f, 0.2f, 0.3f, 0.4f), 0.1f, 0.2f, 0.3f, 0.4f);
}

TEST(ThemeTest, PaletteEntries) {
  struct Row {
    // Stored as function pointers so that the loop can call each getter repeatedly and compare
    // addresses.
    GLColor& (*get)();
    float r, g, b, a;
  } rows[] = {
      {Theme::FocusColor, 1, 1, 0, 1},
      {Theme::BrightTextColor, 0.96f, 0.98f, 1.0f, 1},
      {Theme::TextColor, 0.70f, 0.78f, 0.92f, 1},
      {Theme::PanelBackgroundColor, 0.05f, 0.08f, 0.14f, 0.98f},
      {Theme::LightGreyColor, 0.75f, 0.75f, 0.80f, 1},
      {Theme::PaleBlueColor, 0.76f, 0.82f, 0.90f, 1},
      {Theme::SteelBlueColor, 0.22f, 0.34f, 0.56f, 1},
      {Theme::SlateColor, 0.52f, 0.58f, 0.66f, 1},
  };
  for (const Row& row : rows) {
    ExpectColor(row.get(), row.r, row.g, row.b, row.a);
    EXPECT_EQ(&row.get(), &row.get()) << "one shared colour per entry";
  }
}

TEST(ThemeTest, LevelColoursFillTheCallersColour) {
  struct Row {
    int level;
    float ar, ag, ab, br, bg, bb;
  } rows[] = {
      {1, 0.42f, 0.82f, 0.98f, 0.08f, 0.12f, 0.18f}, {2, 0.34f, 0.92f, 0.56f, 0.08f, 0.16f, 0.12f},
      {3, 1.0f, 0.82f, 0.28f, 0.18f, 0.12f, 0.05f},  {4, 1.0f, 0.44f, 0.44f, 0.19f, 0.08f, 0.08f},
      {0, 0.70f, 0.76f, 0.90f, 0.16f, 0.20f, 0.30f}, {7, 0.70f, 0.76f, 0.90f, 0.16f, 0.20f, 0.30f},
  };
  // Levels 1 to 4 have their own pairs; 0 and 7 stand for the values outside that range and share
  // the default pair.
  for (const Row& row : rows) {
    GLColor accent;
    GLColor background;
    EXPECT_EQ(&Theme::LevelAccentColor(row.level, accent), &accent);
    EXPECT_EQ(&Theme::LevelBackgroundColor(row.level, background), &background);
    ExpectColor(accent, row.ar, row.ag, row.ab, 1.0f);
    ExpectColor(background, row.br, row.bg, row.bb, 0.98f);
  }
}

TEST(ThemeTest, ConcurrentFirstUseBuildsOneColour) {
  std::vector<std::thread> threads;
  std::vector<GLColor*> seen(8, nullptr);
  // Each thread writes its own slot of a vector that is never resized, so no lock is needed; the
  // joins come before the reads.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &Theme::SlateColor(); });
  for (auto& t : threads) t.join();
  for (GLColor* c : seen) EXPECT_EQ(c, seen[0]);
}

}  // namespace
