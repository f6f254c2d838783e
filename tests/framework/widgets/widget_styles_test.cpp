// The theme's style operations.
#include "framework/widgets/widget_styles.h"

#include <gtest/gtest.h>

#include "framework/render/theme.h"
#include "framework/widgets/gl_button.h"
#include "framework/widgets/gl_label.h"
#include "framework/widgets/gl_panel.h"
#include "framework/widgets/gl_text_input.h"
#include "tests/framework/widgets/widget_fixture.h"

namespace {

// Compares the four channels with float tolerance. ASSERT_NE returns from this helper alone: after
// a null colour the calling test goes on with its next check.
void ExpectColor(const GLColor* c, float r, float g, float b, float a) {
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->r, r);
  EXPECT_FLOAT_EQ(c->g, g);
  EXPECT_FLOAT_EQ(c->b, b);
  EXPECT_FLOAT_EQ(c->a, a);
}

TEST(WidgetStyles, LabelsByKind) {
  test::WidgetDesk desk;
  GLLabel* title = desk.Add<GLLabel>(1);
  GLLabel* plain = desk.Add<GLLabel>(2);
  // The title flag overrides the size passed in: 11 is given to both labels, but the title gets
  // 18, centred, and the plain label keeps its 11.
  Theme::StyleLabel(title, true, false, 11);
  Theme::StyleLabel(plain, false, false, 11);
  EXPECT_EQ(title->fontSize, 18);
  EXPECT_EQ(title->hAlign, 1);
  EXPECT_DOUBLE_EQ(title->margin, 8.0);
  EXPECT_EQ(plain->fontSize, 11);
  EXPECT_EQ(plain->hAlign, 0);
  EXPECT_DOUBLE_EQ(plain->margin, 10.0);
  EXPECT_TRUE(plain->drawBackground && plain->drawBorder);
  EXPECT_DOUBLE_EQ(plain->borderWidth, 4.0);
  ExpectColor(title->borderColor.get(), 0.70f, 0.78f, 0.92f, 1.0f);
  ExpectColor(plain->backgroundColor.get(), 0.09f, 0.12f, 0.18f, 0.92f);
  ExpectColor(plain->textColor.get(), 0.96f, 0.98f, 1.0f, 1.0f);
}

TEST(WidgetStyles, ToggleColoursDefaultToTheThemeTextColours) {
  test::WidgetDesk desk;
  GLToggleButton* t = desk.Add<GLToggleButton>(1);
  // The address is kept to show that styling writes into the colour object the widget already
  // owns, so pointers held elsewhere stay valid.
  GLColor* before = t->borderColor.get();
  Theme::StyleToggleButton(t);
  EXPECT_EQ(t->borderColor.get(), before);  // copied into, never replaced
  EXPECT_DOUBLE_EQ(t->borderWidth, 4.0);
  ExpectColor(t->backgroundColor.get(), 0.15f, 0.23f, 0.36f, 1.0f);
  ExpectColor(t->pressedBackgroundColor.get(), 0.26f, 0.40f, 0.60f, 1.0f);
  ExpectColor(t->borderColor.get(), 0.70f, 0.78f, 0.92f, 1.0f);
  ExpectColor(t->textColor.get(), 0.96f, 0.98f, 1.0f, 1.0f);
  const GLColor red(1, 0, 0, 1), green(0, 1, 0, 0.5f);
  // The first colour goes to the checked entry of the palette and the second to the unchecked one.
  // The optional third, passed by pointer, replaces the border colour the style set above.
  Theme::ApplyToggleAccentColors(t, red, green, &green);
  ExpectColor(t->palette[GLToggleButton::PaletteChecked].get(), 1, 0, 0, 1);
  ExpectColor(t->palette[GLToggleButton::PaletteUnchecked].get(), 0, 1, 0, 0.5f);
  ExpectColor(t->borderColor.get(), 0, 1, 0, 0.5f);
}

TEST(WidgetStyles, TextInputKeepsItsAlphasButTheSelections) {
  test::WidgetDesk desk;
  GLTextInput* input = desk.Add<GLTextInput>(1);
  // Four alphas are set to odd values first, so that a style which overwrites them can be told
  // from one which leaves them. Background, caret and placeholder must come out with 0.3, 0.6 and
  // 0.5 and new red, green and blue, while the selection's 0.9 is replaced by 0.45.
  input->backgroundColor->a = 0.3f;
  input->caretColor->a = 0.6f;
  input->placeholderColor->a = 0.5f;
  input->selectionColor->a = 0.9f;
  GLColor* before = input->backgroundColor.get();
  Theme::StyleTextInput(input);
  EXPECT_EQ(input->backgroundColor.get(), before);  // copied into, never replaced
  EXPECT_DOUBLE_EQ(input->borderWidth, 4.0);
  EXPECT_DOUBLE_EQ(input->margin, 8.0);
  ExpectColor(input->backgroundColor.get(), 0.10f, 0.14f, 0.21f, 0.3f);
  ExpectColor(input->caretColor.get(), 1.0f, 0.90f, 0.28f, 0.6f);
  ExpectColor(input->borderColor.get(), 0.62f, 0.70f, 0.86f, 1.0f);
  ExpectColor(input->focusBorderColor.get(), 0.98f, 0.94f, 0.32f, 1.0f);
  ExpectColor(input->textColor.get(), 0.96f, 0.98f, 1.0f, 1.0f);
  ExpectColor(input->placeholderColor.get(), 0.60f, 0.66f, 0.78f, 0.5f);
  ExpectColor(input->selectionColor.get(), 0.24f, 0.48f, 0.84f, 0.45f);
}

TEST(WidgetStyles, PanelsAndNullWidgets) {
  test::WidgetDesk desk;
  GLPanel* p = desk.Add<GLPanel>(1);
  Theme::StylePanel(p);
  ExpectColor(p->fillColor.get(), 0.05f, 0.08f, 0.14f, 0.98f);
  // Applied to the same panel on purpose: the inset style has to overwrite the fill that
  // StylePanel just set, not merely fill in what is missing.
  Theme::StyleInsetPanel(p);
  ExpectColor(p->fillColor.get(), 0.06f, 0.08f, 0.13f, 0.96f);
  ExpectColor(p->borderColor.get(), 0.70f, 0.78f, 0.92f, 1.0f);
  // Each operation has to return quietly when there is no widget. The macro reports exceptions; a
  // null dereference would normally end the whole test program instead.
  EXPECT_NO_THROW({
    Theme::StyleLabel(nullptr, true, true, 1);
    Theme::StyleToggleButton(nullptr);
    Theme::StyleTextInput(nullptr);
    Theme::ApplyToggleAccentColors(nullptr, GLColor(), GLColor(), nullptr);
    Theme::StylePanel(nullptr);
    Theme::StyleInsetPanel(nullptr);
    Theme::TableBorderHook(nullptr, true);
  });
}

}  // namespace
