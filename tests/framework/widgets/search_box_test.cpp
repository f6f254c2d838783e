// The search box: its two inner widgets, the listeners it relays to, the
// clear button, a placeholder set late and its saved state.
#include "framework/widgets/gl_search_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/widgets/gl_button.h"
#include "framework/widgets/gl_text_input.h"
#include "tests/framework/widgets/widget_fixture.h"

namespace {

// The listeners write into one tagged log, so comparing events with a list checks which listeners
// ran, with what text and in what order. Tests that need a silent setup pass false to SetText() or
// empty the log first.
class SearchBoxTest : public ::testing::Test {
 protected:
  SearchBoxTest() {
    box = desk.Add<GLSearchBox>(7);
    box->changeListeners.push_back([this](std::string text) { events.push_back("change:" + text); });
    box->submitListeners.push_back([this](std::string text) { events.push_back("submit:" + text); });
    box->clearListeners.push_back([this] { events.push_back("clear"); });
    // The box across the top of the screen, 40 px high.
    box->Draw(-0.9, 0.9, 0.9, 0.9 - desk.PxY(40), 0, 0);
    // The fixture keeps its own copy of the inner pointer. Deinit() resets box->input but not this
    // copy, so code running after Deinit() must go through box->input.
    input = box->input;
    // Focus is set by hand so that keys and text sent to the box reach the field without a click
    // first.
    input->focused = true;
  }
  // A left click at an NDC point through the panel's pointer pass.
  void Click(double x, double y) {
    // Up, down, up: the middle pass gives the widget a press that follows a released frame. The
    // last one leaves the mouse up, so a second Click() in the same test starts with a fresh press
    // again.
    desk.Frame(x, y, false);
    box->MouseProcessing();
    desk.Frame(x, y, true);
    box->MouseProcessing();
    desk.Frame(x, y, false);
    box->MouseProcessing();
  }
  // Reads the button's rectangle at the time of the click, so the point follows the last layout.
  void ClickClear() {
    GLButton* b = box->clearButton;
    Click((b->x1 + b->x2) / 2, (b->y1 + b->y2) / 2);
  }

  test::WidgetDesk desk;
  GLSearchBox* box = nullptr;
  GLTextInput* input = nullptr;
  std::vector<std::string> events;
};

TEST_F(SearchBoxTest, HoldsTheInputAndTheClearButtonSideBySide) {
  ASSERT_NE(input, nullptr);
  ASSERT_NE(box->clearButton, nullptr);
  EXPECT_EQ(box->GetChild(0), input);
  EXPECT_EQ(box->GetChild(1), box->clearButton);
  EXPECT_EQ(input->id, 26000);
  EXPECT_EQ(box->clearButton->id, 26001);
  EXPECT_EQ(box->clearButton->caption, "Clear");
  EXPECT_EQ(input->placeholder, "Search...");
  EXPECT_FALSE(box->clipChildren);
  EXPECT_DOUBLE_EQ(input->margin, 10.0);
  // The field takes 0.83 of the content width, a gap of 0.02, then the button.
  double cx1, cy1, cx2, cy2;
  box->GetContentRect(cx1, cy1, cx2, cy2);
  // The fractions are measured on the content rectangle, not on the box's outer edges. The button
  // starts at 0.83 + 0.02 = 0.85 and keeps the remaining 0.15 up to cx2.
  const double w = cx2 - cx1;
  EXPECT_NEAR(input->x1, cx1, 1e-9);
  EXPECT_NEAR(input->x2, cx1 + 0.83 * w, 1e-9);
  EXPECT_NEAR(box->clearButton->x1, cx1 + 0.85 * w, 1e-9);
  EXPECT_NEAR(box->clearButton->x2, cx2, 1e-9);
  EXPECT_NEAR(box->clearButton->y1, cy1, 1e-9);
}

TEST_F(SearchBoxTest, TypingRelaysTheWholeTextAndEmptyingItClears) {
  EXPECT_TRUE(input->EventTextInputIfEnabled('a'));
  EXPECT_TRUE(box->EventTextInputIfEnabled('b'));  // through the panel, as the window routes it
  EXPECT_TRUE(box->EventKeyPressedIfEnabled(SDLK_BACKSPACE, false, false, false));
  EXPECT_TRUE(box->EventKeyPressedIfEnabled(SDLK_BACKSPACE, false, false, false));
  // Four edits give five events: the second Backspace empties the field, which is told as a change
  // to "" and then as a clear, in that order.
  EXPECT_EQ(events, (std::vector<std::string>{"change:a", "change:ab", "change:a", "change:", "clear"}));
  EXPECT_EQ(box->GetText(), "");
}

TEST_F(SearchBoxTest, EnterSubmitsWithoutAChange) {
  box->SetText("abc", false);
  EXPECT_TRUE(events.empty()) << "a silent SetText tells nobody";
  EXPECT_EQ(box->GetText(), "abc");
  EXPECT_TRUE(box->EventKeyPressedIfEnabled(SDLK_RETURN, false, false, false));
  // The whole log is compared, so a change event sent along with the submit would fail here too.
  EXPECT_EQ(events, (std::vector<std::string>{"submit:abc"}));
}

TEST_F(SearchBoxTest, ClearEmptiesTheFieldAndFocusesItEvenWhenEmpty) {
  box->SetText("abc", true);
  // Focus is taken away so that the check after the click proves that Clear gave it back. The log
  // is emptied because the notifying SetText() above has already added "change:abc".
  input->focused = false;
  events.clear();
  ClickClear();
  EXPECT_EQ(box->GetText(), "");
  EXPECT_EQ(events, (std::vector<std::string>{"change:", "clear"}));
  EXPECT_TRUE(input->focused);
  EXPECT_FALSE(box->clearButton->focused) << "a Space typed next must not press Clear again";
  // A space typed into the field after Clear stays there.
  box->EventTextInputIfEnabled('x');
  // One press of the space bar arrives as a key event followed by a text event, so both are sent.
  // The key event would act on the button if that still had the focus.
  box->EventKeyPressedIfEnabled(SDLK_SPACE, false, false, false);
  box->EventTextInputIfEnabled(' ');
  EXPECT_EQ(box->GetText(), "x ");

  events.clear();
  // The field is emptied silently, so both events below come from the click, although the text
  // itself does not change.
  box->SetText("", false);
  ClickClear();
  EXPECT_EQ(events, (std::vector<std::string>{"change:", "clear"}));
}

TEST_F(SearchBoxTest, NotifyingSkipsEmptySlotsAndSetTextKeepsTheLimit) {
  // The empty slot goes in front of the real listener, so the test also shows that the loop goes
  // on after it instead of stopping there.
  box->changeListeners.insert(box->changeListeners.begin(), nullptr);
  box->clearListeners.push_back(nullptr);
  // With a limit of 4, "abcdef" is stored as "abcd", and the listeners are told the shortened text
  // rather than the argument.
  input->maxLength = 4;
  EXPECT_NO_THROW(box->SetText("abcdef", true));
  EXPECT_EQ(box->GetText(), "abcd");
  EXPECT_NO_THROW(box->SetText("", true));
  EXPECT_EQ(events, (std::vector<std::string>{"change:abcd", "change:", "clear"}));
}

TEST_F(SearchBoxTest, APlaceholderSetAfterInitIsShownFromTheNextDraw) {
  box->placeholder = "Search actions";
  EXPECT_EQ(input->placeholder, "Search...");
  // Drawn again with the same rectangle: only the placeholder is meant to change, as Draw() hands
  // it on to the inner field.
  box->Draw(box->x1, box->y1, box->x2, box->y2, 0, 0);
  EXPECT_EQ(input->placeholder, "Search actions");
}

TEST_F(SearchBoxTest, StateHoldsTheInputUnderKeyZero) {
  box->SetText("needle", false);
  // The box calls this for its children and stores what it returns. The inner SaveState() gets an
  // empty callback, since no further level is saved here.
  const GLChildWindow::StateSaver saver = [](GLChildWindow* w) {
    nlohmann::json out;
    w->SaveState(out, {});
    return out;
  };
  nlohmann::json saved;
  box->SaveState(saved, saver);
  EXPECT_EQ(saved["state_version"], 2);
  ASSERT_FALSE(saved["children"].empty());
  EXPECT_EQ(saved["children"][0]["key"], 0);

  // A fresh box has an empty field, so "needle" can only have come from the saved state.
  GLSearchBox* other = desk.Add<GLSearchBox>(8);
  other->ApplyState(saved, [](GLChildWindow* w, const nlohmann::json& j) { w->ApplyState(j, {}); });
  EXPECT_EQ(other->GetText(), "needle");
}

TEST_F(SearchBoxTest, AfterDeinitNothingIsReachable) {
  // Set silently so that the log starts empty. The last check then covers both Deinit() and the
  // notifying SetText() after it: neither may tell a listener.
  box->SetText("abc", false);
  box->Deinit();
  EXPECT_EQ(box->input, nullptr);
  EXPECT_EQ(box->clearButton, nullptr);
  EXPECT_EQ(box->GetText(), "");
  EXPECT_NO_THROW(box->SetText("x", true));
  EXPECT_TRUE(events.empty());
}

}  // namespace
