// Buttons and toggles: events and callbacks, keys, state, caption layout.
#include "framework/widgets/gl_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/widgets/widget_fixture.h"
#include "tests/support/log_lines.h"

namespace {

// Calls the event methods of buttons and toggles directly and checks what they run, return and
// draw with. Make() hooks a widget's callback lists so that each pushes its name into the shared
// events vector, which turns the order of calls across lists into one comparable sequence.
// Clock-dependent cases move time on through desk.desktop.Advance(), so double clicks need no real
// waiting. The caption tests call LayoutCaption() with fixed test cells, so the expected sizes can
// be worked out by hand.
class ButtonTest : public ::testing::Test {
 protected:
  // The callbacks capture the fixture, so several widgets made in one test write into the same
  // events. onToggle is not hooked here because T may be a plain GLButton; the toggle tests add
  // their own.
  template <class T>
  T* Make(int childId) {
    T* b = desk.Add<T>(childId);
    b->onClick.push_back([this] { events.push_back("click"); });
    b->onRelease.push_back([this] { events.push_back("release"); });
    b->onRightClick.push_back([this] { events.push_back("right"); });
    b->onDoubleClick.push_back([this] { events.push_back("double"); });
    b->onHover.push_back([this] { events.push_back("hover"); });
    b->onLeave.push_back([this] { events.push_back("leave"); });
    return b;
  }
  test::WidgetDesk desk;
  std::vector<std::string> events;
};

TEST_F(ButtonTest, InitReplacesTheCaptionWithTheId) {
  auto* b = desk.window->AddChild<GLButton>(7, 7);
  EXPECT_EQ(b->caption, "ButtonID = 7");
  auto* t = desk.Add<GLToggleButton>(8);
  EXPECT_EQ(t->caption, "OFF");
  EXPECT_EQ(t->StateMask(), 0x10u);
  EXPECT_EQ(b->StateMask(), 0u);
}

TEST_F(ButtonTest, PointerEventsRunTheirListsInOrder) {
  GLButton* b = Make<GLButton>(1);
  b->EventMouseOver();
  // Button 2 is the right one and 0 the left. The right click comes first, so "right" before
  // "click" in the final list shows that each went to its own list.
  b->EventMouseClick(2, 0, 0);
  b->EventMouseClick(0, 0, 0);
  EXPECT_TRUE(b->pressed);
  b->EventMouseRelease(1, 0, 0);  // not the left button: nothing
  EXPECT_TRUE(b->pressed);
  b->EventMouseRelease(0, 0, 0);
  EXPECT_FALSE(b->pressed);
  b->EventMouseOut();
  EXPECT_EQ(events, (std::vector<std::string>{"hover", "right", "click", "release", "leave"}));
  EXPECT_FALSE(b->hovered);
}

TEST_F(ButtonTest, ADoubleClickRunsTheDoubleListThenTheClickListAgain) {
  GLButton* b = Make<GLButton>(1);
  b->EventMouseClick(0, 0, 0);
  // 0.1 still counts as a double click, while the 1.0 used in the toggle test below does not. A
  // listener on onClick alone therefore hears both presses.
  desk.desktop.Advance(0.1);
  b->EventMouseClick(0, 0, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"click", "double", "click"}));
}

TEST_F(ButtonTest, EmptyCallbacksAreSkipped) {
  GLToggleButton* t = Make<GLToggleButton>(1);
  // The null goes in front of the recording callback, so a loop that stopped at the first empty
  // entry would also lose the real one.
  t->onClick.insert(t->onClick.begin(), nullptr);
  t->onRelease.push_back(nullptr);
  t->onToggle.push_back(nullptr);
  t->onHover.push_back(nullptr);
  t->onLeave.push_back(nullptr);
  t->onDoubleClick.push_back(nullptr);
  // Without focus the Return key would be refused, and the toggle would stay checked from the
  // release.
  t->focused = true;
  EXPECT_NO_THROW({
    t->EventMouseOver();
    t->EventMouseClick(0, 0, 0);
    t->EventMouseClick(0, 0, 0);
    t->EventMouseRelease(0, 0, 0);
    t->EventKeyPressed(SDLK_RETURN, false, false, false);
    t->EventMouseOut();
  });
  EXPECT_EQ(events.front(), "hover");
  EXPECT_FALSE(t->checked);  // flipped by the release, flipped back by the key
}

TEST_F(ButtonTest, KeysActivateOnlyWhenFocusedWithoutCtrlOrAlt) {
  GLButton* b = Make<GLButton>(1);
  EXPECT_FALSE(b->EventKeyPressed(SDLK_RETURN, false, false, false));  // not focused
  b->focused = true;
  // The first flag is Shift and the other two are Ctrl and Alt. Each of those two is set alone
  // with a key that would otherwise activate the button, so either is enough to refuse it.
  EXPECT_FALSE(b->EventKeyPressed(SDLK_RETURN, false, true, false));
  EXPECT_FALSE(b->EventKeyPressed(SDLK_SPACE, false, false, true));
  EXPECT_FALSE(b->EventKeyPressed(SDLK_a, false, false, false));
  EXPECT_TRUE(b->EventKeyPressed(SDLK_SPACE, true, false, false));  // Shift does not matter
  EXPECT_TRUE(b->EventKeyPressed(SDLK_KP_ENTER, false, false, false));
  // Each accepted key runs the click list and then the release list: two keys give four entries,
  // and the four refused calls add none.
  EXPECT_EQ(events, (std::vector<std::string>{"click", "release", "click", "release"}));
}

TEST_F(ButtonTest, AToggleFlipsOnReleaseOverItAfterTheReleaseList) {
  GLToggleButton* t = Make<GLToggleButton>(1);
  std::vector<bool> told;
  t->onToggle.push_back([&](bool v) {
    told.push_back(v);
    events.push_back("toggle");
  });
  t->EventMouseClick(2, 0, 0);  // the right button is ignored entirely
  EXPECT_TRUE(events.empty());
  // Pressed, left, released outside: unchanged.
  t->EventMouseOver();
  t->EventMouseClick(0, 0, 0);
  t->EventMouseOut();
  t->EventMouseRelease(0, 0, 0);
  EXPECT_FALSE(t->checked);
  // Pressed and released over it (later: not a double click).
  desk.desktop.Advance(1.0);
  events.clear();
  t->EventMouseOver();
  t->EventMouseClick(0, 0, 0);
  t->EventMouseRelease(0, 0, 0);
  EXPECT_TRUE(t->checked);
  EXPECT_EQ(t->caption, "ON");
  EXPECT_EQ(told, std::vector<bool>{true});
  EXPECT_EQ(events, (std::vector<std::string>{"hover", "click", "release", "toggle"}));
}

TEST_F(ButtonTest, AMomentaryToggleIsCheckedWhileHeldAndKeysDoNotChangeIt) {
  GLToggleButton* t = Make<GLToggleButton>(1);
  // A momentary toggle follows the press itself: checked on the way down, unchecked on release,
  // instead of flipping once per release.
  t->momentary = true;
  t->EventMouseOver();
  t->EventMouseClick(0, 0, 0);
  EXPECT_TRUE(t->checked);
  t->EventMouseRelease(0, 0, 0);
  EXPECT_FALSE(t->checked);
  t->focused = true;
  events.clear();
  // The key is still handled, returning true and running both lists, but the state stays false,
  // where an ordinary toggle would flip.
  EXPECT_TRUE(t->EventKeyPressed(SDLK_SPACE, false, false, false));
  EXPECT_FALSE(t->checked);
  EXPECT_EQ(events, (std::vector<std::string>{"click", "release"}));
}

TEST_F(ButtonTest, SetCheckedWithTheSameValueOnlyRestoresTheCaption) {
  GLToggleButton* t = Make<GLToggleButton>(1);
  int calls = 0;
  t->onToggle.push_back([&](bool) { ++calls; });
  t->caption = "custom";
  // The toggle starts unchecked, so this changes nothing: no callback runs although the second
  // argument asks for one, yet "custom" gives way to "OFF".
  t->SetChecked(false, true);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(t->caption, "OFF");
  t->captionsFollowState = false;
  t->caption = "mine";
  // This is a real change, so the callback runs once; with captionsFollowState off the caption is
  // left alone.
  t->SetChecked(true, true);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t->caption, "mine");
}

TEST_F(ButtonTest, ToggleStateRoundTripsAndWrongTypesAreReportedNotThrown) {
  GLToggleButton* t = Make<GLToggleButton>(1);
  t->SetChecked(true, false);
  nlohmann::json saved;
  t->SaveState(saved, {});
  EXPECT_EQ(saved["checked"], true);
  EXPECT_EQ(saved.count("sx1"), 0u);  // widget-specific keys only

  GLToggleButton* restored = Make<GLToggleButton>(2);
  restored->ApplyState(saved, {});
  EXPECT_TRUE(restored->checked);
  EXPECT_EQ(restored->caption, "ON");

  // The JSON library does not convert a number, a string or null to bool but throws, so the widget
  // has to check the type before reading.
  for (const nlohmann::json& bad :
       {nlohmann::json{{"checked", 1}}, nlohmann::json{{"checked", "yes"}}, nlohmann::json{{"checked", nullptr}}}) {
    test::LogLines log;
    // The placeholder shows that the caption is set again from the kept state even when the saved
    // value is ignored.
    restored->caption = "x";
    EXPECT_NO_THROW(restored->ApplyState(bad, {}));
    EXPECT_TRUE(restored->checked) << bad.dump();
    EXPECT_EQ(restored->caption, "ON");
    EXPECT_TRUE(log.Has("(WW) GLToggleButton::ApplyWidgetState() ignored \"checked\"")) << bad.dump();
  }
  // The whole state may be of the wrong type too: an array has no keys to look up.
  EXPECT_NO_THROW(restored->ApplyState(nlohmann::json::array(), {}));
}

TEST_F(ButtonTest, CaptionSizeStartsFromTheHeightByLength) {
  GLButton* b = Make<GLButton>(1);
  b->margin = 0;
  // 100 px high, 1600 px wide: the start size fits at once.
  const double top = 0.5, bottom = 0.5 - desk.PxY(100);
  struct Case {
    std::string caption;
    bool wrap;
    int size;
  };
  // Per 100 px of height: up to 10 characters start at 56 and the 11th drops that to 48. With word
  // wrap even three characters start at 38.
  const Case cases[] = {{"0123456789", false, 56}, {"0123456789a", false, 48}, {"abc", true, 38}};
  for (const Case& c : cases) {
    b->caption = c.caption;
    b->wordWrap = c.wrap;
    EXPECT_EQ(b->LayoutCaption(-1, top, 1, bottom, 1600, 900, test::TestCells()).size, c.size) << c.caption;
  }
  // A given size follows the height: 16 * 100 / 38.4.
  b->fontSize = 16;
  b->wordWrap = false;
  EXPECT_EQ(b->LayoutCaption(-1, top, 1, bottom, 1600, 900, test::TestCells()).size, 42);
}

TEST_F(ButtonTest, CaptionWrapsShrinksAndAligns) {
  GLButton* b = Make<GLButton>(1);
  b->margin = 0;
  b->wordWrap = true;
  b->maxLines = 5;
  b->caption = "abc defghij";
  b->fontSize = 20;
  // Otherwise the size would be scaled by height as in the test above, 20 * 400 / 38.4, or about
  // 208, and six cells would not fit.
  b->fitFontToHeight = false;
  // Room for 6 cells of 10 px: "abc", "defghi", "j".
  const double top = 0.5, bottom = 0.5 - desk.PxY(400);
  ButtonCaptionLayout l = b->LayoutCaption(0, top, desk.PxX(60), bottom, 1600, 900, test::TestCells());
  // "abc def" would already need seven cells, so "abc" stands alone; "defghij" is longer than a
  // whole line and is broken inside the word.
  EXPECT_EQ(l.lines, (std::vector<std::string>{"abc", "defghi", "j"}));
  EXPECT_FALSE(l.leftAligned);
  // 6 cells must fit in 0.92 of 60 px: the size shrinks until they do.
  EXPECT_LE(6 * (l.size / 2), 0.92 * 60);
  // The limit is 55.2 px. At 20 a cell is 10 px and six take 60; at 19 the integer half is 9 and
  // six take 54, so one step is enough.
  EXPECT_EQ(l.size, 19);
  // Longer than 16 bytes: left-aligned at the margin.
  b->wordWrap = false;
  // 17 bytes, one over the limit. With a margin of 0 the text starts exactly at the box's left
  // edge, 0.
  b->caption = "seventeen letters";
  l = b->LayoutCaption(0, top, desk.PxX(1000), bottom, 1600, 900, test::TestCells());
  EXPECT_TRUE(l.leftAligned);
  EXPECT_DOUBLE_EQ(l.x, 0.0);
}

TEST_F(ButtonTest, TheFillFollowsPressedHoveredAndFocused) {
  GLButton* b = Make<GLButton>(1);
  EXPECT_FLOAT_EQ(b->CurrentFill().r, 0.6f);
  b->focused = true;
  EXPECT_FLOAT_EQ(b->CurrentFill().r, 0.68f);
  // The flags set earlier stay on, so each step shows which one wins: with useHoverColor focus no
  // longer lightens the fill, hovering replaces the plain colour, and pressed beats them all.
  b->useHoverColor = true;
  EXPECT_FLOAT_EQ(b->CurrentFill().r, 0.6f);
  b->hovered = true;
  EXPECT_FLOAT_EQ(b->CurrentFill().g, 0.38f);
  b->pressed = true;
  EXPECT_FLOAT_EQ(b->CurrentFill().b, 0.0f);
  EXPECT_FLOAT_EQ(b->CurrentFill().g, 0.8f);
}

TEST_F(ButtonTest, AnImageThatCannotBeReadIsLoggedAndLeavesNoImage) {
  GLButton* b = Make<GLButton>(1);
  test::LogLines log;
  EXPECT_FALSE(b->SetImage("/nonexistent/picture.png"));
  EXPECT_FALSE(b->imageLoaded);
  // The path is not kept after a failure, so it cannot name an image that was never loaded.
  EXPECT_TRUE(b->imagePath.empty());
  EXPECT_TRUE(log.Has("<Error> GLButton::SetImage() - Could not load image '/nonexistent/picture.png'"));
}

}  // namespace
