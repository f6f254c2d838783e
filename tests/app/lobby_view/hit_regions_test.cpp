// Region lookup, scroll-list arithmetic, the second-click window and the
// held repeat of the rate buttons.
#include <gtest/gtest.h>

#include <vector>

#include "app/lobby_view/hit_regions.h"

using namespace palvestrine;

TEST(TopmostRegion, LaterRegionWinsAndEdgesAreInside) {
  // Boxes are given as left, top, right, bottom with y growing upwards, so the top is the larger
  // y. The second box lies wholly within the first, which makes list order alone decide a hit in
  // the overlap.
  std::vector<ViewHitRegion> regions = {
      {-0.5, 0.5, 0.5, -0.5, ViewAction::SelectTab, 0, {}},
      {0.0, 0.2, 0.2, 0.0, ViewAction::FocusField, 0, {}},
  };
  struct Case {
    double x, y;
    ViewAction action;
  };
  const std::vector<Case> cases = {
      {0.1, 0.1, ViewAction::FocusField},  // both contain it: the later one
      {0.0, 0.2, ViewAction::FocusField},  // top-left corner of the later one
      {0.2, 0.0, ViewAction::FocusField},  // bottom-right corner
      {0.2000001, 0.1, ViewAction::SelectTab}, {-0.5, -0.5, ViewAction::SelectTab}, {0.5, 0.5, ViewAction::SelectTab},
      {0.5000001, 0.0, ViewAction::None},      {0.0, -0.5000001, ViewAction::None},
  };
  // A point a ten-millionth outside the later box falls through to the earlier one. Outside both,
  // the lookup returns null, which is mapped to None here so that one table covers hits and
  // misses.
  for (const Case& c : cases) {
    const ViewHitRegion* hit = TopmostRegion(regions, c.x, c.y);
    EXPECT_EQ(hit ? hit->action : ViewAction::None, c.action) << c.x << "," << c.y;
  }
  // The filter rejects the later box although it contains the point, and the search must then go
  // on to the one beneath instead of giving up.
  const ViewHitRegion* filtered =
      TopmostRegion(regions, 0.1, 0.1, [](const ViewHitRegion& r) { return r.action == ViewAction::SelectTab; });
  ASSERT_NE(filtered, nullptr);
  EXPECT_EQ(filtered->action, ViewAction::SelectTab);
}

TEST(ViewActionName, NamesEveryActionAndNothingElse) {
  EXPECT_STREQ(ViewActionName(ViewAction::SelectTab), "SelectTab");
  EXPECT_STREQ(ViewActionName(ViewAction::FocusField), "FocusField");
  EXPECT_STREQ(ViewActionName(ViewAction::RateUp), "RateUp");
  EXPECT_STREQ(ViewActionName(ViewAction::CopyText), "CopyText");
  EXPECT_STREQ(ViewActionName(ViewAction::None), "");
  // 60 stands for a value with no name. EXPECT_STREQ tells null from "", so the result has to be a
  // real empty string.
  EXPECT_STREQ(ViewActionName(static_cast<ViewAction>(60)), "");
}

namespace {

// A track from 0.5 down to -0.5 (1.0 tall) with a thumb 0.2 tall.
ViewScrollList List(int maxOffset, double thumbTop) {
  ViewScrollList list;
  list.track = {0.9, 0.5, 1.0, -0.5};
  list.thumbTop = thumbTop;
  list.thumbBottom = thumbTop - 0.2;
  list.maxOffset = maxOffset;
  return list;
}

}  // namespace

TEST(ViewScrollList, ThumbPositionToOffsetTopAndBottomAnchored) {
  struct Case {
    double thumbTop;
    bool bottomAnchored;
    int offset;
  };
  // The thumb travels 0.8 (track 1.0 minus thumb 0.2); maximum 40.
  const std::vector<Case> cases = {
      {0.5, false, 0},  {0.5, true, 40}, {-0.3, false, 40}, {-0.3, true, 0},   {0.1, false, 20}, {0.1, true, 20},
      {0.3, false, 10}, {0.3, true, 30}, {2.0, false, 0},   {-2.0, false, 40}, {2.0, true, 40},  {-2.0, true, 0},
  };
  // A thumb top of 0.3 has moved 0.2 of the 0.8, a quarter: offset 10 counted from the top, 30
  // from the bottom. Tops of 2.0 and -2.0 lie beyond the track and are held to its ends.
  for (const Case& c : cases) {
    EXPECT_EQ(List(40, 0.5).OffsetForThumbTop(c.thumbTop, c.bottomAnchored), c.offset)
        << c.thumbTop << (c.bottomAnchored ? " bottom" : " top");
  }
}

TEST(ViewScrollList, PressOnThumbStartsDragAndDragKeepsTheGrab) {
  ViewScrollList list = List(40, 0.5);
  // The thumb spans 0.5 to 0.3, so 0.45 is on it, and the grab is 0.5 - 0.45 = 0.05. Later drags
  // add it to the pointer's y to get the thumb top.
  list.PressTrack(0.45, false);
  ASSERT_TRUE(list.dragging);
  EXPECT_DOUBLE_EQ(list.grabOffset, 0.05);
  list.DragTo(0.05, false);  // thumb top at 0.1: half way
  EXPECT_EQ(list.offset, 20);
  list.DragTo(-5.0, false);
  EXPECT_EQ(list.offset, 40);
}

TEST(ViewScrollList, PressOffTheThumbCentresItThere) {
  ViewScrollList top = List(40, 0.5);
  top.PressTrack(0.0, false);  // thumb middle at 0: thumb top 0.1
  EXPECT_FALSE(top.dragging);
  EXPECT_EQ(top.offset, 20);
  // The thumb rests at the track's end, -0.3 to -0.5, so a press at 0.3 misses it. An eighth of 40
  // is 5, and bottom anchoring makes that 40 - 5 = 35.
  ViewScrollList bottom = List(40, -0.3);
  bottom.PressTrack(0.3, true);  // thumb top 0.4: an eighth of the way from the top
  EXPECT_EQ(bottom.offset, 35);
}

TEST(ViewScrollList, WheelStaysWithinTheRange) {
  ViewScrollList list = List(5, 0.5);
  list.Wheel(3);
  EXPECT_EQ(list.offset, 3);
  // 3 + 3 would be 6, past the maximum of 5; further down, 5 - 7 would be -2 and stops at 0.
  list.Wheel(3);
  EXPECT_EQ(list.offset, 5);
  list.Wheel(-7);
  EXPECT_EQ(list.offset, 0);
  ViewScrollList none = List(0, 0.5);
  none.Wheel(4);
  EXPECT_EQ(none.offset, 0);
}

TEST(IsSecondClick, WindowIsFourTenthsInclusive) {
  // In doubles 100.4 - 100.0 comes out slightly above 0.4, so a bare comparison with 0.4 would
  // fail here; the inclusive edge needs a little tolerance.
  EXPECT_TRUE(IsSecondClick(3, 100.0, 3, 100.4));
  EXPECT_FALSE(IsSecondClick(3, 100.0, 3, 100.41));
  EXPECT_FALSE(IsSecondClick(3, 100.0, 4, 100.1)) << "another row";
  EXPECT_TRUE(IsSecondClick(0, 12.345, 0, 12.745));
}

TEST(HeldRepeat, StepsAfterTheDelayThenEverySixHundredthsAndPausesOffTheButton) {
  // One object carries its state through all the calls below, so their order and rising times
  // matter.
  HeldRepeat repeat;
  const ViewAction up = ViewAction::RateUp;
  const ViewAction none = ViewAction::None;
  EXPECT_EQ(repeat.Update(true, true, up, 10.0), none) << "the press steps as a click";
  EXPECT_EQ(repeat.Update(true, false, up, 10.34), none);
  EXPECT_EQ(repeat.Update(true, false, up, 10.36), up);
  EXPECT_EQ(repeat.Update(true, false, up, 10.40), none);
  EXPECT_EQ(repeat.Update(true, false, up, 10.43), up);
  EXPECT_EQ(repeat.Update(true, false, none, 10.60), none) << "off the button: paused";
  // 0.18 has passed since the last step, yet one call gives one step: the time spent off the
  // button is not made up in a burst.
  EXPECT_EQ(repeat.Update(true, false, up, 10.61), up) << "back on it while held: resumes";
  EXPECT_EQ(repeat.Update(true, false, ViewAction::RateDown, 10.90), none) << "the other button does not repeat";
  EXPECT_EQ(repeat.Update(false, false, up, 11.0), none);
  // Release clears the remembered action, which is why holding again without the press flag stays
  // silent at 11.5.
  EXPECT_EQ(repeat.action, none);
  EXPECT_EQ(repeat.Update(true, false, up, 11.5), none) << "released: no repeat without a new press";
}
