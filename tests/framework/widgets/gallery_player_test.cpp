// The widget gallery as a person uses it: started like any program under the
// test display, its controls found from the layout it prints, driven with a
// real pointer (xdotool); what changed is read back from its layout dump and
// from the window's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/display_player.h"
#include "tests/support/program_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/window_pixels.h"

using namespace std::chrono_literals;

namespace {

class GalleryPlayer : public ::testing::Test {
 protected:
  // The gallery with one family's window filling its 1600 x 900 window.
  void Start(const std::string& family) {
    player_ = std::make_unique<test::DisplayPlayer>(GALLERY_TOOL,
                                                    std::vector<std::string>{"ostrel-gallery", "--family", family},
                                                    dir_.path(), test::ProgramEnvironment(dir_.path()));
    ASSERT_TRUE(player_->WaitForWindow(test_time::Scaled(120s))) << player_->Output();
  }
  // Waits until the widget's dump line satisfies `condition`.
  bool WaitForWidget(const std::string& name, const std::function<bool(const test::LayoutEntry&)>& condition) {
    return player_->WaitForLayout(
        [&](const test::Layout& l) {
          const auto it = l.find("widget " + name);
          return it != l.end() && condition(it->second);
        },
        test_time::Scaled(60s));
  }
  test::LayoutEntry Widget(const std::string& name) const { return player_->CurrentLayout().at("widget " + name); }
  // Pixels of the widget's rect within `tolerance` of the colour.
  int CountIn(const test::LayoutEntry& w, test::Rgb colour, int tolerance = 10) const {
    return test::CountWindowPixels(player_->WindowId(), static_cast<int>(w.at("x")), static_cast<int>(w.at("y")),
                                   static_cast<int>(w.at("w")), static_cast<int>(w.at("h")), colour, tolerance);
  }
  bool Click(long x, long y) { return player_->MoveTo(x, y) && player_->Press() && player_->Release(); }
  static long CentreX(const test::LayoutEntry& w) { return w.at("x") + w.at("w") / 2; }
  static long CentreY(const test::LayoutEntry& w) { return w.at("y") + w.at("h") / 2; }
  void Quit() { EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output(); }

  test::TempDir dir_;
  std::unique_ptr<test::DisplayPlayer> player_;
};

// The toggle's box fill when checked: (0.20, 0.95, 0.35).
constexpr test::Rgb kCheckedBox{51, 242, 89};

TEST_F(GalleryPlayer, AClickPressesTheButtonAndFlipsTheToggle) {
  ASSERT_NO_FATAL_FAILURE(Start("buttons"));
  ASSERT_TRUE(WaitForWidget("buttons.toggle", [](const test::LayoutEntry& w) { return w.at("w") > 0; }))
      << player_->Output();
  const test::LayoutEntry push = Widget("buttons.push");
  const test::LayoutEntry toggle = Widget("buttons.toggle");
  EXPECT_EQ(CountIn(toggle, kCheckedBox), 0) << "an unchecked toggle shows no checked box";

  ASSERT_TRUE(Click(CentreX(push), CentreY(push))) << player_->XdoLog();
  EXPECT_TRUE(WaitForWidget("buttons.push", [](const test::LayoutEntry& w) {
    return w.at("clicks") == 1 && w.at("releases") == 1 && w.at("pressed") == 0;
  })) << player_->Output();

  ASSERT_TRUE(Click(CentreX(toggle), CentreY(toggle))) << player_->XdoLog();
  ASSERT_TRUE(WaitForWidget("buttons.toggle", [](const test::LayoutEntry& w) {
    return w.at("checked") == 1 && w.at("toggles") == 1;
  })) << player_->Output();
  // The box turned green: a strip at its left, at least a quarter of its height.
  const bool green =
      test::WaitFor([&] { return CountIn(toggle, kCheckedBox) > toggle.at("h") * 10; }, test_time::Scaled(30s));
  EXPECT_TRUE(green) << CountIn(toggle, kCheckedBox);
  // A second click unchecks it; the push button's count is untouched.
  ASSERT_TRUE(Click(CentreX(toggle), CentreY(toggle)));
  EXPECT_TRUE(WaitForWidget("buttons.toggle", [](const test::LayoutEntry& w) { return w.at("checked") == 0; }));
  EXPECT_EQ(Widget("buttons.push").at("clicks"), 1);
  Quit();
}

// The thumb's colours, plain and under the pointer.
constexpr test::Rgb kThumb{51, 179, 242};
constexpr test::Rgb kThumbHover{89, 204, 255};

TEST_F(GalleryPlayer, DraggingAThumbMovesThePositionAndTheThumb) {
  ASSERT_NO_FATAL_FAILURE(Start("scroll"));
  ASSERT_TRUE(WaitForWidget("scroll.vertical", [](const test::LayoutEntry& w) { return w.at("thumb_y") > 0; }))
      << player_->Output();
  const test::LayoutEntry bar = Widget("scroll.vertical");
  ASSERT_EQ(bar.at("position"), 250);
  const long x = bar.at("thumb_x"), y = bar.at("thumb_y");
  // Up by a third of the bar: the position rises by about 0.42 (the thumb
  // takes a fifth of the track), and the thumb is drawn where the dump says.
  const long travel = bar.at("h") / 3;
  ASSERT_TRUE(player_->Drag(x, y, x, y - travel)) << player_->XdoLog();
  ASSERT_TRUE(WaitForWidget("scroll.vertical", [](const test::LayoutEntry& w) {
    return w.at("dragging") == 0 && w.at("position") > 600;
  })) << player_->Output();
  const test::LayoutEntry after = Widget("scroll.vertical");
  EXPECT_LE(std::abs(after.at("thumb_y") - (y - travel)), 2) << "the thumb follows the pointer";
  test::LayoutEntry spot = {{"x", after.at("thumb_x") - 4}, {"y", after.at("thumb_y") - 4}, {"w", 8}, {"h", 8}};
  test::LayoutEntry old = {{"x", x - 4}, {"y", y - 4}, {"w", 8}, {"h", 8}};
  EXPECT_TRUE(
      test::WaitFor([&] { return CountIn(spot, kThumb) + CountIn(spot, kThumbHover) == 64; }, test_time::Scaled(30s)));
  EXPECT_EQ(CountIn(old, kThumb) + CountIn(old, kThumbHover), 0) << "the old place shows the track";

  // A click at the horizontal bar's right end jumps it there.
  const test::LayoutEntry h = Widget("scroll.horizontal");
  ASSERT_TRUE(Click(h.at("x") + h.at("w") - 3, CentreY(h)));
  EXPECT_TRUE(WaitForWidget("scroll.horizontal", [](const test::LayoutEntry& w) {
    return w.at("position") == 1000 && w.at("changes") == 1;
  })) << player_->Output();
  Quit();
}

// The divider's colour under the pointer.
constexpr test::Rgb kDividerHover{89, 128, 199};

TEST_F(GalleryPlayer, DraggingTheDividerStopsAtTheSplittersLimit) {
  ASSERT_NO_FATAL_FAILURE(Start("containers"));
  ASSERT_TRUE(WaitForWidget("containers.splitter", [](const test::LayoutEntry& w) { return w.at("divider_x") > 0; }))
      << player_->Output();
  const test::LayoutEntry s = Widget("containers.splitter");
  ASSERT_EQ(s.at("ratio"), 500);
  const long x = s.at("divider_x"), y = s.at("divider_y");
  // A quarter of the width to the left: ratio about 0.25.
  ASSERT_TRUE(player_->Drag(x, y, x - s.at("w") / 4, y)) << player_->XdoLog();
  ASSERT_TRUE(WaitForWidget("containers.splitter", [](const test::LayoutEntry& w) {
    return w.at("dragging") == 0 && w.at("ratio") > 230 && w.at("ratio") < 270;
  })) << player_->Output();
  const test::LayoutEntry mid = Widget("containers.splitter");
  EXPECT_LE(std::abs(mid.at("divider_x") - (x - s.at("w") / 4)), 3);
  EXPECT_LT(Widget("containers.splitter.first").at("w"), s.at("w") / 3);
  // The divider is drawn where the dump says (lit: the pointer is on it).
  test::LayoutEntry column = {{"x", mid.at("divider_x") - 1}, {"y", y - 20}, {"w", 3}, {"h", 40}};
  EXPECT_TRUE(test::WaitFor([&] { return CountIn(column, kDividerHover) >= 100; }, test_time::Scaled(30s)))
      << CountIn(column, kDividerHover);

  // Dragged far left, it stops at the lower limit, 0.2.
  ASSERT_TRUE(player_->Drag(mid.at("divider_x"), y, s.at("x") - 50, y)) << player_->XdoLog();
  EXPECT_TRUE(WaitForWidget("containers.splitter", [](const test::LayoutEntry& w) {
    return w.at("dragging") == 0 && w.at("ratio") == 200;
  })) << player_->Output();
  Quit();
}

// The search field's typed text and its placeholder: (0.97, 0.98, 1.0) and (0.66, 0.72, 0.8).
constexpr test::Rgb kSearchText{247, 250, 255};
constexpr test::Rgb kSearchPlaceholder{168, 184, 204};

TEST_F(GalleryPlayer, TheSearchBoxFiltersSubmitsAndClears) {
  Start("search");
  ASSERT_TRUE(WaitForWidget("search.box.input", [](const test::LayoutEntry& w) { return w.at("w") > 0; }))
      << player_->Output();
  const test::LayoutEntry field = Widget("search.box.input");
  const test::LayoutEntry clear = Widget("search.box.clear");
  EXPECT_GT(clear.at("x"), field.at("x") + field.at("w")) << "the button sits right of the field";
  EXPECT_EQ(Widget("search.box").at("matches"), 10);
  EXPECT_TRUE(test::WaitFor([&] { return CountIn(field, kSearchPlaceholder) > 20; }, test_time::Scaled(30s)))
      << "the placeholder set after Init is shown";

  ASSERT_TRUE(Click(CentreX(field), CentreY(field))) << player_->XdoLog();
  ASSERT_TRUE(WaitForWidget("search.box", [](const test::LayoutEntry& w) { return w.at("focused") == 1; }))
      << player_->Output();
  ASSERT_TRUE(player_->Type("ri"));
  ASSERT_TRUE(WaitForWidget("search.box", [](const test::LayoutEntry& w) {
    return w.at("len") == 2 && w.at("changes") == 2 && w.at("matches") == 3;
  })) << player_->Output();
  EXPECT_TRUE(test::WaitFor([&] { return CountIn(field, kSearchText) > 20 && CountIn(field, kSearchPlaceholder) == 0; },
                            test_time::Scaled(30s)))
      << CountIn(field, kSearchText) << " " << CountIn(field, kSearchPlaceholder);
  player_->Key("Return");
  ASSERT_TRUE(WaitForWidget("search.box", [](const test::LayoutEntry& w) { return w.at("submits") == 1; }))
      << player_->Output();
  EXPECT_EQ(Widget("search.box").at("changes"), 2) << "Enter is no change";

  // Clear empties the field, tells the listeners once and leaves the field
  // focused: typing goes on there (a Space included).
  ASSERT_TRUE(Click(CentreX(clear), CentreY(clear))) << player_->XdoLog();
  ASSERT_TRUE(WaitForWidget("search.box", [](const test::LayoutEntry& w) {
    return w.at("len") == 0 && w.at("changes") == 3 && w.at("clears") == 1 && w.at("matches") == 10 &&
           w.at("focused") == 1;
  })) << player_->Output();
  EXPECT_TRUE(test::WaitFor([&] { return CountIn(field, kSearchText) == 0 && CountIn(field, kSearchPlaceholder) > 20; },
                            test_time::Scaled(30s)));
  ASSERT_TRUE(player_->Type("s r"));
  EXPECT_TRUE(WaitForWidget("search.box", [](const test::LayoutEntry& w) {
    return w.at("len") == 3 && w.at("clears") == 1 && w.at("matches") == 0;
  })) << player_->Output();
  Quit();
}

// The window grown and shrunk as a player drags its corner, step by step and
// in a quick burst: the program goes on running and shows the whole window at
// every size; the top panel reaches each new right edge in its own colour.
TEST_F(GalleryPlayer, GrowingAndShrinkingTheWindowKeepsItRunningAndDrawnToTheNewEdge) {
  ASSERT_NO_FATAL_FAILURE(Start("buttons"));
  auto screenIs = [this](long width, long height) {
    return player_->WaitForLayout(
        [&](const test::Layout& l) {
          const auto it = l.find("screen gallery");
          return it != l.end() && it->second.at("w") == width && it->second.at("h") == height &&
                 l.count("panel start") > 0;
        },
        test_time::Scaled(60s));
  };
  ASSERT_TRUE(screenIs(1600, 900)) << player_->Output();
  const test::LayoutEntry start = player_->CurrentLayout().at("panel start");
  const int row = static_cast<int>(start.at("y") + start.at("h") / 2);
  // The panel's own colour at its right end (beyond the clock), once drawn.
  test::WindowPixels first;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        if (!test::ReadWindowPixels(player_->WindowId(), first) || first.width != 1600) return false;
        const uint8_t* p = first.At(1597, row);
        return p[0] + p[1] + p[2] > 30;
      },
      test_time::Scaled(30s)));
  const test::Rgb panel{first.At(1597, row)[0], first.At(1597, row)[1], first.At(1597, row)[2]};

  // Each larger than the window started, and smaller; all on the test screen
  // (the window stays where it was placed) so that its pixels can be read.
  const struct { int width, height; } sizes[] = {{1700, 950}, {1750, 980}, {1200, 700}, {1740, 960}, {1600, 900}};
  for (const auto& size : sizes) {
    const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height);
    ASSERT_TRUE(player_->Resize(size.width, size.height)) << player_->XdoLog();
    ASSERT_TRUE(screenIs(size.width, size.height)) << what << "\n" << player_->Output();
    ASSERT_EQ(player_->child().Wait(0ms), -2) << what << ": the program ended\n" << player_->Output();
    // The last columns of the panel's row: the panel drawn out to the new width.
    const bool drawn = test::WaitFor(
        [&] { return test::CountWindowPixels(player_->WindowId(), size.width - 7, row, 5, 1, panel, 6) == 5; },
        test_time::Scaled(30s));
    EXPECT_TRUE(drawn) << what << ": "
                       << test::CountWindowPixels(player_->WindowId(), size.width - 7, row, 5, 1, panel, 6);
  }
  // A burst of sizes without waiting: frames laid out for one size are shown
  // after the window took the next, smaller or larger.
  const struct { int width, height; } burst[] = {{1750, 980}, {1300, 760}, {1720, 940}, {1200, 700}, {1650, 930}};
  for (const auto& size : burst) ASSERT_TRUE(player_->Resize(size.width, size.height)) << player_->XdoLog();
  ASSERT_TRUE(screenIs(1650, 930)) << player_->Output();
  EXPECT_TRUE(
      test::WaitFor([&] { return test::CountWindowPixels(player_->WindowId(), 1643, row, 5, 1, panel, 6) == 5; },
                    test_time::Scaled(30s)));
  ASSERT_EQ(player_->child().Wait(0ms), -2) << "the program ended\n" << player_->Output();
  Quit();
}

// The gallery's default start holds families that draw on their own (debug
// shapes, the curve) among the rest: what is drawn after them, the top panel
// and the windows above them, is on screen, not black.
TEST_F(GalleryPlayer, EveryFamilyOfTheDefaultStartIsDrawnWithThePanelAboveThem) {
  player_ = std::make_unique<test::DisplayPlayer>(GALLERY_TOOL, std::vector<std::string>{"ostrel-gallery"}, dir_.path(),
                                                  test::ProgramEnvironment(dir_.path()));
  ASSERT_TRUE(player_->WaitForWindow(test_time::Scaled(120s))) << player_->Output();
  ASSERT_TRUE(player_->WaitForLayout(
      [](const test::Layout& l) {
        return l.count("panel start") && l.count("window labels") && l.count("window curve") &&
               l.count("window debugdraw") && l.count("window textpad");
      },
      test_time::Scaled(60s)))
      << player_->Output();
  const test::Layout layout = player_->CurrentLayout();
  // Black (the cleared window) is at most a quarter of the start button and
  // of each window's top strip (its frame and title bar).
  for (const std::string name : {"panel start", "window labels", "window textpad", "window curve"}) {
    test::LayoutEntry box = layout.at(name);
    if (name != "panel start") box["h"] = std::min(box.at("h"), 24L);
    auto black = [&] { return CountIn(box, test::Rgb{0, 0, 0}, 8); };
    const bool drawn = test::WaitFor(
        [&] {
          const int count = black();
          return count >= 0 && count * 4 < box.at("w") * box.at("h");
        },
        test_time::Scaled(30s));
    EXPECT_TRUE(drawn) << name << ": " << black() << " black of " << box.at("w") * box.at("h");
  }
  Quit();
}

// The caption labels' text colour, (0.70, 0.78, 0.92).
constexpr test::Rgb kCaptionText{179, 199, 235};

// The family names of the dump's family windows (not the tool windows).
std::vector<std::string> Families(const test::Layout& layout) {
  std::vector<std::string> names;
  for (const auto& [key, entry] : layout)
    if (key.rfind("window ", 0) == 0 && key.find(" tool.") == std::string::npos) names.push_back(key.substr(7));
  return names;
}

bool Overlap(const test::LayoutEntry& a, const test::LayoutEntry& b) {
  // Neighbours may share a rounded pixel.
  const long x = std::min(a.at("x") + a.at("w"), b.at("x") + b.at("w")) - std::max(a.at("x"), b.at("x"));
  const long y = std::min(a.at("y") + a.at("h"), b.at("y") + b.at("h")) - std::max(a.at("y"), b.at("y"));
  return x > 1 && y > 1;
}

// Started as a user starts it (all families, 1600 x 900), each family's window
// is big enough for what it shows: every caption's lines fit its box whole, no
// caption covers another or a widget of its window, and the window in front
// draws its captions where the dump says.
TEST_F(GalleryPlayer, AtTheDefaultStartEveryCaptionFitsItsBoxApartFromTheRest) {
  player_ = std::make_unique<test::DisplayPlayer>(GALLERY_TOOL, std::vector<std::string>{"ostrel-gallery"}, dir_.path(),
                                                  test::ProgramEnvironment(dir_.path()));
  ASSERT_TRUE(player_->WaitForWindow(test_time::Scaled(120s))) << player_->Output();
  // Settled: every family window drawn once, its first caption known.
  ASSERT_TRUE(player_->WaitForLayout(
      [](const test::Layout& l) {
        const std::vector<std::string> families = Families(l);
        if (families.size() < 11) return false;
        for (const std::string& family : families)
          if (!l.count("caption " + family + ".0")) return false;
        return true;
      },
      test_time::Scaled(60s)))
      << player_->Output();
  const test::Layout layout = player_->CurrentLayout();
  EXPECT_EQ(layout.at("screen gallery").at("w"), 1600);
  EXPECT_EQ(layout.at("screen gallery").at("h"), 900);
  int captions = 0;
  for (const std::string& family : Families(layout)) {
    std::vector<std::pair<std::string, test::LayoutEntry>> mine, widgets;
    for (const auto& [key, entry] : layout) {
      if (key.rfind("caption " + family + ".", 0) == 0) mine.emplace_back(key, entry);
      if (key.rfind("widget " + family + ".", 0) == 0) widgets.emplace_back(key, entry);
    }
    EXPECT_FALSE(mine.empty()) << family;
    for (const auto& [key, c] : mine) {
      ++captions;
      EXPECT_LE(c.at("text_w"), c.at("w")) << key << ": cut at the right";
      EXPECT_LE(c.at("text_h"), c.at("h")) << key << ": cut at the bottom";
      EXPECT_EQ(c.at("shown"), c.at("chars")) << key << ": lines left out";
      for (const auto& [other, o] : mine) {
        if (other == key) continue;
        EXPECT_FALSE(Overlap(c, o)) << key << " covers " << other;
      }
      for (const auto& [other, o] : widgets) EXPECT_FALSE(Overlap(c, o)) << key << " covers " << other;
    }
  }
  EXPECT_GE(captions, 20);

  // The first family's window is in front, whole on the screen, and each of
  // its captions shows its text.
  const test::LayoutEntry front = layout.at("window labels");
  EXPECT_GE(front.at("x"), 0);
  EXPECT_LE(front.at("x") + front.at("w"), 1600);
  EXPECT_LE(front.at("y") + front.at("h"), 900);
  for (const auto& [key, entry] : layout) {
    if (key.rfind("caption labels.", 0) != 0) continue;
    const test::LayoutEntry c = entry;
    // Glyph edges blend into the window: the colour within a loose tolerance.
    const bool drawn =
        test::WaitFor([&] { return CountIn(c, kCaptionText, 40) > c.at("text_w"); }, test_time::Scaled(30s));
    EXPECT_TRUE(drawn) << key << ": " << CountIn(c, kCaptionText, 40);
  }
  Quit();
}

// The dump is printed when the layout changes, not every frame: with every
// family open (the curve's ends swing every frame) the program prints nothing
// while no one touches it, and a key that opens a window prints that.
TEST_F(GalleryPlayer, TheDumpIsPrintedWhenTheLayoutChangesNotEveryFrame) {
  player_ = std::make_unique<test::DisplayPlayer>(GALLERY_TOOL, std::vector<std::string>{"ostrel-gallery"}, dir_.path(),
                                                  test::ProgramEnvironment(dir_.path()));
  ASSERT_TRUE(player_->WaitForWindow(test_time::Scaled(120s))) << player_->Output();
  auto dumps = [this] {
    const std::string out = player_->Output();
    long count = 0;
    for (size_t at = out.find("screen gallery"); at != std::string::npos; at = out.find("screen gallery", at + 1))
      ++count;
    return count;
  };
  // Settled: the curve drawn (its widget's rect stored) and the panel laid out.
  ASSERT_TRUE(player_->WaitForLayout(
      [](const test::Layout& l) {
        const auto curve = l.find("widget curve.curve");
        return l.count("panel start") && curve != l.end() && curve->second.at("w") > 0 &&
               curve->second.count("segments");
      },
      test_time::Scaled(60s)))
      << player_->Output();
  const long settled = dumps();
  ASSERT_TRUE(player_->Key("F1"));
  ASSERT_TRUE(player_->WaitForLayout(
      [](const test::Layout& l) {
        const auto help = l.find("window tool.9001");
        return help != l.end() && help->second.at("visible") == 1;
      },
      test_time::Scaled(60s)))
      << player_->Output();
  // The frames between drew the swinging curve; the window opening is a
  // change or two (the window, its focus, its task button).
  EXPECT_LE(dumps() - settled, 3) << player_->Output().substr(0, 4000);
  // Every dump shows the curve's line alike.
  std::vector<std::string> curveLines;
  std::istringstream out(player_->Output());
  for (std::string line; std::getline(out, line);)
    if (line.rfind("widget curve.curve ", 0) == 0 && line.find(" w=0 ") == std::string::npos)
      curveLines.push_back(line);
  ASSERT_FALSE(curveLines.empty());
  for (const std::string& line : curveLines) EXPECT_EQ(line, curveLines.front());
  Quit();
}

}  // namespace
