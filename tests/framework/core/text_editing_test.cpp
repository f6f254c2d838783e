#include "framework/core/text_editing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kE = "\xc3\xa9";         // two bytes
const std::string kEuro = "\xe2\x82\xac";  // three bytes

TEST(TextEditing, CleanPastedTextFoldsBreaksAndDropsControls) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"a\t\tb\n", "a b "},
      {"\n\r\tx\x01y\x7f", "xy\x7f"},
      {"one\r\ntwo", "one two"},
      {kE + "\n" + kEuro, kE + " " + kEuro},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text_editing::CleanPastedText(c.in), c.out) << c.in;
}

TEST(TextEditing, PasteFiltersKeepWholeCharactersAndDropControls) {
  const std::string c1 = "\xc2\x9b";  // CSI as a C1 control character
  struct Case {
    std::string in, oneLine, multiLine;
  };
  const std::vector<Case> cases = {
      {"a\nb\tc", "abc", "a\nb\tc"},
      {"x\r\ny\rz", "xyz", "x\ny\nz"},
      {"\x1b[31mred\x7f", "[31mred", "[31mred\x7f"},
      {"\f" + kE + c1 + kEuro, kE + kEuro, kE + kEuro},
      {"\r\r\n", "", "\n\n"},
      {"\xc2", "\xc2", "\xc2"},  // a cut-off lead byte at the end is not a control
      // A dropped control byte does not join the bytes around it into a C1 control.
      {"a\xc2\x07\x9b"
       "b\xc2\x1b\x85",
       "ab", "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_editing::DropControlCharacters(c.in), c.oneLine) << c.in;
    EXPECT_EQ(text_editing::SanitizeMultilinePaste(c.in), c.multiLine) << c.in;
  }
}

TEST(TextEditing, AppendCappedTakesWholeCharactersOnly) {
  std::string text(62, 'n');
  text_editing::AppendCapped(kE + kE, text, 64);
  EXPECT_EQ(text, std::string(62, 'n') + kE);
  text_editing::AppendCapped("z", text, 64);
  EXPECT_EQ(text.size(), 64u);
  std::string small = "ab";
  text_editing::AppendCapped(kEuro, small, 4);
  EXPECT_EQ(small, "ab") << "a three-byte character does not fit into two bytes";
}

TEST(TextEditing, InsertAtCaretClampsToACharacterStartAndTheLimit) {
  std::string text = "a" + kEuro + "b";
  int caret = 2;  // inside the euro sign
  EXPECT_EQ(text_editing::InsertAtCaretCapped("X", text, caret, 100), 1u);
  EXPECT_EQ(text, "aX" + kEuro + "b");
  EXPECT_EQ(caret, 2);
  caret = -5;
  EXPECT_EQ(text_editing::InsertAtCaretCapped(kE + kE, text, caret, text.size() + 3), 2u);
  EXPECT_EQ(text, kE + "aX" + kEuro + "b");
  EXPECT_EQ(caret, 2);
}

TEST(TextEditing, DeleteAndBackspaceRemoveWholeCharacters) {
  struct Case {
    std::string text;
    int caret;
    bool backspace;
    std::string after;
    int caretAfter;
  };
  const std::vector<Case> cases = {
      {"a" + kEuro + "b", 4, true, "ab", 1},
      {"a" + kEuro + "b", 1, false, "ab", 1},
      {"a" + kEuro + "b", 3, true, kEuro + "b", 0},  // a caret inside moves to the start first
      {"ab", 0, true, "ab", 0},
      {"ab", 2, false, "ab", 2},
      {"ab", 99, true, "a", 1},
      {"", 0, false, "", 0},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    int caret = c.caret;
    if (c.backspace) {
      text_editing::BackspaceAtCaret(text, caret);
    } else {
      text_editing::DeleteAtCaret(text, caret);
    }
    EXPECT_EQ(text, c.after) << c.text << " at " << c.caret;
    EXPECT_EQ(caret, c.caretAfter) << c.text << " at " << c.caret;
  }
}

TEST(TextEditing, RemoveLastCharTakesAWholeCharacter) {
  std::string text = "x" + kEuro;
  EXPECT_TRUE(text_editing::RemoveLastChar(text));
  EXPECT_EQ(text, "x");
  EXPECT_TRUE(text_editing::RemoveLastChar(text));
  EXPECT_FALSE(text_editing::RemoveLastChar(text));
}

TEST(TextEditing, TypedByteGateRefusesACharacterThatDoesNotFitWhole) {
  text_editing::TypedByteGate gate;
  // Two bytes of room: the euro sign's lead byte is refused, and so are its
  // two continuation bytes; the next ASCII byte goes in.
  EXPECT_FALSE(gate.Accept(0xE2, 3, 5));
  EXPECT_FALSE(gate.Accept(0x82, 3, 5));
  EXPECT_FALSE(gate.Accept(0xAC, 3, 5));
  EXPECT_TRUE(gate.Accept('a', 3, 5));
  // A fitting character passes byte by byte.
  EXPECT_TRUE(gate.Accept(0xC3, 3, 5));
  EXPECT_TRUE(gate.Accept(0xA9, 4, 5));
  EXPECT_FALSE(gate.Accept('b', 5, 5));
  gate.Accept(0xE2, 4, 5);
  gate.Reset();
  EXPECT_TRUE(gate.Accept(0x82, 0, 5)) << "after Reset nothing is being dropped";
}

}  // namespace
