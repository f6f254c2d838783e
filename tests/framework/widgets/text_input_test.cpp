/*
 * Sets up a focused single-line text field for each test, feeds it keys, typed bytes, mouse states
 * or saved JSON, and checks its text, caret and selection. The caret, the selection anchor and the
 * selection end are separate byte offsets, so tests that set a selection by hand write all three.
 * Limits count bytes, yet edits must keep UTF-8 characters whole, which is why many cases use
 * characters of two or three bytes. Pointer tests rely on the fixed cell width the field uses
 * without a font.
 */
#include "framework/widgets/gl_text_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/widgets/text_widget_fixture.h"

namespace {

using Field = test::WidgetOnDesktop<GLTextInput>;

// One row of the key table. The caret also serves as the selection end, before and after the key,
// so a selection runs from anchor to caret and equal values mean none.
struct KeyCase {
  const char* name;
  std::string text;
  int caret, anchor;
  int key;
  bool shift, ctrl;
  std::string textAfter;
  int caretAfter, anchorAfter;
};

TEST(TextInput, KeysMoveTheCaretAndEditInWholeCharacters) {
  // Kept apart from the letters around it because a hex escape takes in as many hex digits as
  // follow: a "b" written directly behind it would become part of the escape.
  const std::string e = "\xc3\xa9";  // two bytes
  // In "a" + e + "b" the letter fills bytes 1 and 2, so moves jump between 1 and 3. Left with a
  // selection steps on from the caret, 2 to 1, instead of stopping at the selection's edge.
  // Ctrl+Left goes one character, not a word, which would end at 0.
  const std::vector<KeyCase> cases = {
      {"shift-left", "abcdef", 3, 3, SDLK_LEFT, true, false, "abcdef", 2, 3},
      {"left collapses", "abcdef", 2, 3, SDLK_LEFT, false, false, "abcdef", 1, 1},
      {"shift-end", "abc", 1, 1, SDLK_END, true, false, "abc", 3, 1},
      {"home", "abc", 2, 0, SDLK_HOME, false, false, "abc", 0, 0},
      {"right past end", "abc", 3, 3, SDLK_RIGHT, false, false, "abc", 3, 3},
      {"backspace at 0", "abc", 0, 0, SDLK_BACKSPACE, false, false, "abc", 0, 0},
      {"backspace", "abc", 2, 2, SDLK_BACKSPACE, false, false, "ac", 1, 1},
      {"delete", "abc", 1, 1, SDLK_DELETE, false, false, "ac", 1, 1},
      {"delete selection", "abcdef", 4, 1, SDLK_DELETE, false, false, "aef", 1, 1},
      {"ctrl-a", "abc", 1, 1, SDLK_a, false, true, "abc", 3, 0},
      {"left over a letter", "a" + e + "b", 3, 3, SDLK_LEFT, false, false, "a" + e + "b", 1, 1},
      {"right over a letter", "a" + e + "b", 1, 1, SDLK_RIGHT, false, false, "a" + e + "b", 3, 3},
      {"backspace a letter", "a" + e + "b", 3, 3, SDLK_BACKSPACE, false, false, "ab", 1, 1},
      {"delete a letter", "a" + e + "b", 1, 1, SDLK_DELETE, false, false, "ab", 1, 1},
      {"ctrl-left moves too", "abc", 2, 2, SDLK_LEFT, false, true, "abc", 1, 1},
  };
  for (const KeyCase& c : cases) {
    // A new field for each row, so no caret, selection or focus carries over.
    Field f;
    f.widget->text = c.text;
    f.widget->cursorPos = c.caret;
    f.widget->selectionAnchor = c.anchor;
    f.widget->selectionEnd = c.caret;
    // The key counts as handled even when it changes nothing, such as Backspace at 0.
    EXPECT_TRUE(f.Key(c.key, c.shift, c.ctrl)) << c.name;
    EXPECT_EQ(f.widget->text, c.textAfter) << c.name;
    EXPECT_EQ(f.widget->cursorPos, c.caretAfter) << c.name;
    EXPECT_EQ(f.widget->selectionAnchor, c.anchorAfter) << c.name;
    EXPECT_EQ(f.widget->selectionEnd, c.caretAfter) << c.name;
  }
}

TEST(TextInput, KeyResultsFollowTheTable) {
  Field f;
  EXPECT_TRUE(f.Key('q')) << "printable keys are swallowed: their text comes as typing";
  EXPECT_FALSE(f.Key('q', false, true)) << "an unknown Ctrl key is not handled";
  EXPECT_FALSE(f.Key(SDLK_F5));
  // Called directly because the Key helper passes false for the last argument, Alt.
  EXPECT_FALSE(f.widget->EventKeyPressed(SDLK_LEFT, false, false, true)) << "Alt leaves the keys alone";
  f.widget->focused = false;
  EXPECT_FALSE(f.Key(SDLK_LEFT));
  f.widget->focused = true;
  EXPECT_TRUE(f.Key(SDLK_ESCAPE));
  EXPECT_FALSE(f.widget->focused);
}

TEST(TextInput, TypingStopsAtTheLimitWithoutSplittingACharacter) {
  Field f;
  f.widget->maxLength = 4;
  int changes = 0;
  f.widget->onChange.push_back([&](std::string) { ++changes; });
  f.widget->onChange.push_back(nullptr);  // an empty slot is skipped
  f.Type("ab\xe2\x82\xac");               // the euro sign needs 3 bytes, 2 are left
  EXPECT_EQ(f.widget->text, "ab");
  // One call for each accepted byte, a and b; the refused character causes none.
  EXPECT_EQ(changes, 2);
  f.Type("\xc3\xa9z");  // é fits whole; then the field is full
  EXPECT_EQ(f.widget->text, "ab\xc3\xa9");
  EXPECT_EQ(f.widget->cursorPos, 4);
  // With a selection the typed byte takes its place.
  f.widget->selectionAnchor = 0;
  // The text is full at four bytes, but replacing two selected bytes by one leaves three, so the
  // letter is accepted.
  f.widget->selectionEnd = 2;
  f.widget->cursorPos = 2;
  f.Type("x");
  EXPECT_EQ(f.widget->text, "x\xc3\xa9");
  EXPECT_EQ(f.widget->cursorPos, 1);
  // One byte is still free here, so it is not the limit that keeps this one out.
  f.Type("\x01");
  EXPECT_EQ(f.widget->text, "x\xc3\xa9") << "control bytes are not typed";
}

TEST(TextInput, ReadOnlyStillSubmitsAndSwallowsTyping) {
  Field f;
  f.widget->SetText("keep", false);
  f.widget->readOnly = true;
  std::vector<std::string> submitted;
  f.widget->onSubmit.push_back([&](std::string s) { submitted.push_back(s); });
  // True means the key is consumed, so a read-only field does not pass typing on as unhandled.
  EXPECT_TRUE(f.widget->EventTextInput('x'));
  EXPECT_TRUE(f.Key(SDLK_BACKSPACE));
  EXPECT_TRUE(f.Key(SDLK_KP_ENTER));
  EXPECT_EQ(f.widget->text, "keep");
  EXPECT_EQ(submitted, std::vector<std::string>{"keep"});
}

TEST(TextInput, SetTextCutsToTheLimitInWholeCharacters) {
  Field f;
  f.widget->maxLength = 3;
  f.widget->cursorPos = 9;
  // The text has four bytes. A cut at three would split the euro sign, so the whole sign goes, and
  // the old caret at 9 is pulled back to the new end.
  f.widget->SetText("a\xe2\x82\xac", false);
  EXPECT_EQ(f.widget->text, "a");
  EXPECT_EQ(f.widget->cursorPos, 1);
}

TEST(TextInput, PointerSnapsToTheNearestCellBoundary) {
  Field f;
  f.PlacePx(100, 100, 600, 140);
  f.widget->text = "hello";
  f.widget->fontSize = 20;  // 10-pixel cells without a font
  f.widget->margin = 6.0;   // text starts 3 pixels in
  const double start = f.Nx(103);
  // The window's 1000 pixels span 2.0 units, so a 10-pixel cell is 0.02 wide.
  const double cell = 20.0 / 1000.0;
  // The nearest boundary wins: 1.4 cells round to 1 and 1.6 to 2. Points outside the text give its
  // first or last index.
  EXPECT_EQ(f.widget->CaretIndexFromX(start + 1.4 * cell), 1);
  EXPECT_EQ(f.widget->CaretIndexFromX(start + 1.6 * cell), 2);
  EXPECT_EQ(f.widget->CaretIndexFromX(start - 3 * cell), 0);
  EXPECT_EQ(f.widget->CaretIndexFromX(start + 40 * cell), 5);
  f.widget->prefix = "> ";
  // The prefix takes two cells but no index: 3.1 - 2 = 1.1, which snaps to 1.
  EXPECT_EQ(f.widget->CaretIndexFromX(start + 3.1 * cell), 1);
}

TEST(TextInput, DragSelectsAndShiftClickExtends) {
  Field f;
  f.PlacePx(100, 100, 600, 140);
  f.widget->text = "hello world";
  f.widget->fontSize = 20;
  const double y = f.Ny(120);
  // The margin keeps its default here. The offset of 103 works as long as the text starts within
  // half a cell of that pixel.
  const auto xAt = [&](int index) { return f.Nx(103) + index * 0.02; };
  f.desktop.PointAt(f.desktop.PixelX(xAt(2)), f.desktop.PixelY(y));
  f.desktop.mouse.buttons[0] = true;
  f.widget->MouseProcessing();
  EXPECT_TRUE(f.widget->dragSelecting);
  EXPECT_EQ(f.widget->cursorPos, 2);
  // The test itself records the button as already down, so the next pass sees a held button and
  // extends the drag instead of starting a new one at 7.
  f.desktop.mouse.prevButtons[0] = true;
  f.desktop.PointAt(f.desktop.PixelX(xAt(7)), f.desktop.PixelY(y));
  f.widget->MouseProcessing();
  int s, e;
  f.widget->GetSelectionRange(s, e);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, 7);
  f.desktop.mouse.buttons[0] = false;
  f.widget->MouseProcessing();
  EXPECT_FALSE(f.widget->dragSelecting);
  // With Shift the click moves just the caret end; the anchor stays at 2 from the finished drag.
  f.desktop.modifiers = KMOD_LSHIFT;
  f.widget->EventMouseClick(0, xAt(9), y);
  f.widget->GetSelectionRange(s, e);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, 9);
}

TEST(TextInput, StateSavesTextAndCaretAndMigratesVersionOne) {
  Field f;
  f.widget->SetText("hello", false);
  f.widget->cursorPos = 3;
  nlohmann::json saved;
  f.widget->SaveState(saved, nullptr);
  EXPECT_EQ(saved["state_version"], 2);
  EXPECT_EQ(saved["text"], "hello");
  EXPECT_EQ(saved["cursor_pos"], 3);
  EXPECT_FALSE(saved.contains("sx1")) << "only the widget's own keys";

  Field g;
  // Version 1 data carries no caret, so it goes to the end of the text.
  g.widget->ApplyState({{"state_version", 1}, {"text", "abcde"}}, nullptr);
  EXPECT_EQ(g.widget->text, "abcde");
  EXPECT_EQ(g.widget->cursorPos, 5);
  // The suffix makes this an unsigned JSON number, the kind the parser produces for non-negative
  // integers, while the plain 2 further down is signed; both must be read. 99 is clamped to the
  // text's length.
  g.widget->ApplyState({{"state_version", 2}, {"text", "ab"}, {"cursor_pos", 99u}}, nullptr);
  EXPECT_EQ(g.widget->cursorPos, 2);
  EXPECT_EQ(g.widget->selectionAnchor, 2);
  g.widget->ApplyState({{"state_version", 3}, {"text", "zz"}}, nullptr);
  EXPECT_EQ(g.widget->text, "ab") << "an unknown version is skipped";
  // Byte 2 is the second half of the letter that starts at 1.
  g.widget->ApplyState({{"state_version", 2}, {"text", "a\xc3\xa9"}, {"cursor_pos", 2}}, nullptr);
  EXPECT_EQ(g.widget->cursorPos, 1) << "a caret inside a character moves to its start";
}

TEST(TextInput, PasswordIsNeverSavedNorCopied) {
  Field f;
  f.widget->passwordMode = true;
  f.widget->SetText("secret", false);
  EXPECT_EQ(f.widget->DisplayText(), "******");
  nlohmann::json saved;
  f.widget->SaveState(saved, nullptr);
  // The caret is left out as well, since it would hint at the password's length.
  EXPECT_FALSE(saved.contains("text"));
  EXPECT_FALSE(saved.contains("cursor_pos"));
  // Searches the whole output, so the password may not turn up under another key either.
  EXPECT_EQ(saved.dump().find("secret"), std::string::npos);
  int told = 0;
  f.widget->onClipboard.push_back([&](std::string) { ++told; });
  // Copy and cut still count as handled, though the clipboard callback is not called.
  EXPECT_TRUE(f.Key(SDLK_c, false, true));
  EXPECT_TRUE(f.Key(SDLK_x, false, true));
  EXPECT_EQ(told, 0);
  EXPECT_EQ(f.widget->text, "secret") << "cut does not take a password out either";
}

}  // namespace
