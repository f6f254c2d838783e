// The view's palette and immediate-mode controls: text, buttons, toggles,
// choices, text fields, section boxes, the tab bar and the lobby panel.
#include <algorithm>
#include <cmath>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "framework/core/utf8_text.h"
#include "framework/render/gl_color.h"
#include "framework/render/ttf.h"
#include "framework/render/ui_scale.h"
#include "framework/widgets/gl_text_input.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/chat_rules.h"

namespace draw = palvestrine::view_draw;
using palvestrine::Palette;
using palvestrine::ViewAction;
using palvestrine::ViewHitRegion;

namespace palvestrine {

std::vector<ViewRect> FlowControlRow(const std::vector<RowControl>& controls, double top, double bottom, double gap,
                                     double limit) {
  std::vector<ViewRect> placed;
  if (controls.empty()) return placed;
  double end = controls.front().left - gap;
  for (const RowControl& c : controls) {
    const double left = std::max(c.left, end + gap);
    end = left + std::max(c.right - c.left, c.needed);
    placed.push_back({left, top, end, bottom});
  }
  if (end <= limit) return placed;
  // Too long: the controls follow one another a gap apart and give up first
  // what they have beyond their captions, then all alike, so that one
  // control is not cut while its neighbour keeps room to spare.
  const double start = placed.front().left;
  const double room = std::max(limit - start - gap * static_cast<double>(placed.size() - 1), 0.0);
  double widths = 0.0, needed = 0.0;
  for (size_t i = 0; i < placed.size(); ++i) {
    widths += placed[i].right - placed[i].left;
    needed += std::min(std::max(controls[i].needed, 0.0), placed[i].right - placed[i].left);
  }
  double left = start;
  for (size_t i = 0; i < placed.size(); ++i) {
    const double width = placed[i].right - placed[i].left;
    const double own = std::min(std::max(controls[i].needed, 0.0), width);
    double fitted = 0.0;
    if (room >= needed) {
      fitted = own + (width - own) * (widths > needed ? std::min((room - needed) / (widths - needed), 1.0) : 0.0);
    } else {
      fitted = needed > 0.0 ? own * room / needed : room / static_cast<double>(placed.size());
    }
    placed[i].left = left;
    placed[i].right = left + fitted;
    left = placed[i].right + gap;
  }
  return placed;
}

}  // namespace palvestrine

namespace {

// No view text is drawn smaller than this many pixels.
constexpr int kSmallestTextPixels = 12;

// The layout is laid out in fractions of the window and its text sized for
// 1920x1080: in a smaller window the text shrinks with it (never below
// kSmallestTextPixels), so that rows and boxes sized in fractions still hold
// it. A larger window keeps the design's sizes.
double TextFit() {
  const int w = draw::ScreenWidth();
  const int h = draw::ScreenHeight();
  if (w <= 0 || h <= 0) return 1.0;
  return std::min({1.0, w / 1920.0, h / 1080.0});
}

const char* const kDefaultTabLabels[8] = {"Login", "Log", "Chat", "Battles", "Room", "Sync", "Downloads", "Settings"};

}  // namespace

// Every requested size below 21 draws as 20, then fitted to the window and
// through the UI scale.
int PalvestrineView::TextPixels(int size) {
  const int design = size < 21 ? 20 : size;
  return UIScale::ScalePx(static_cast<int>(std::lround(design * TextFit())), kSmallestTextPixels, 96);
}

bool PalvestrineView::Hovered(double left, double top, double right, double bottom) const {
  return palvestrine::ViewRect{left, top, right, bottom}.Contains(pointerX, pointerY);
}

void PalvestrineView::DrawText(const std::string& text, double x, double y, int size, const GLColor* colour) {
  DrawTextPixels(text, x, y, TextPixels(size), colour);
}

void PalvestrineView::DrawTextPixels(const std::string& text, double x, double y, int pixels, const GLColor* colour) {
  if (RegionDumpAsked()) {
    const int h = draw::ScreenHeight();
    const double half = h > 0 ? pixels / static_cast<double>(h) : 0.0;
    dump.texts.push_back({{x, y + half, x + TextWidthAtPixels(text, pixels), y - half}, text, {}, {}});
  }
  draw::Text(text, x, y, pixels, colour, 0);
}

// Shrinking steps for a text that does not fit its control: a few fixed
// fractions, so that only a few more glyph atlases are ever built.
constexpr double kFitScales[] = {0.85, 0.75, 0.65, 0.55};
constexpr int kSmallestFitPixels = kSmallestTextPixels;

int PalvestrineView::FittedPixels(const std::string& text, int size, double maxWidth) const {
  const int pixels = TextPixels(size);
  // Without a screen or a font nothing can be measured: the asked size.
  if (TextWidthAtPixels(text, pixels) <= maxWidth || draw::ScreenWidth() <= 0 || !draw::Font()) return pixels;
  int chosen = pixels;
  for (double scale : kFitScales) {
    chosen = std::max(static_cast<int>(std::lround(pixels * scale)), kSmallestFitPixels);
    if (TextWidthAtPixels(text, chosen) <= maxWidth) break;
  }
  return chosen;
}

void PalvestrineView::DrawFittedText(const std::string& text, double x, double y, int size, const GLColor* colour,
                                     double maxWidth) {
  DrawFittedTextAtPixels(text, x, y, size, FittedPixels(text, size, maxWidth), colour, maxWidth);
}

void PalvestrineView::DrawFittedTextAtPixels(const std::string& text, double x, double y, int size, int pixels,
                                             const GLColor* colour, double maxWidth) {
  if (text.empty()) return;
  std::string shown = text;
  if (draw::ScreenWidth() > 0 && draw::Font() && TextWidthAtPixels(text, pixels) > maxWidth)
    shown = palvestrine::EllipsizeLine(text, CellWidthAtPixels(pixels), maxWidth);
  DrawTextPixels(shown, x, y, pixels, colour);
  // A caption smaller only to match its row is not recorded as fitted.
  const int asked = TextPixels(size);
  if (RegionDumpAsked() && !dump.texts.empty() && (shown != text || TextWidthAtPixels(text, asked) > maxWidth)) {
    const double half = asked * PixelHeight() / 2.0;
    dump.texts.back().asked = {x, y + half, x + TextWidthAtPixels(text, asked), y - half};
    dump.texts.back().whole = text;
  }
}

double PalvestrineView::ButtonCaptionRoom(double width) { return width - 0.008; }

double PalvestrineView::ToggleCaptionRoom(double width) {
  // As in a button, the caption may run to near the control's right edge.
  return width - 0.006 - std::min(width * 0.22, 0.034) - 0.01;
}

int PalvestrineView::RowCaptionPixels(const std::vector<RowCaption>& captions) const {
  int pixels = TextPixels(14);
  for (const RowCaption& c : captions) pixels = std::min(pixels, FittedPixels(c.caption, 14, c.room));
  return pixels;
}

double PalvestrineView::CellWidth(int size) const { return CellWidthAtPixels(TextPixels(size)); }

double PalvestrineView::CellWidthAtPixels(int pixels) const {
  const int w = draw::ScreenWidth();
  if (w <= 0) return 0.01;
  if (TTF* font = draw::Font()) return 2.0 * std::max(font->GetCellWidth(pixels), 1) / w;
  return static_cast<double>(pixels) / w;
}

double PalvestrineView::TextWidth(const std::string& text, int size) const {
  return TextWidthAtPixels(text, TextPixels(size));
}

double PalvestrineView::TextWidthAtPixels(std::string_view text, int pixels) const {
  const int w = draw::ScreenWidth();
  if (w > 0)
    if (TTF* font = draw::Font()) return 2.0 * font->TextWidth(text, pixels) / w;
  return CellWidthAtPixels(pixels) * static_cast<double>(utf8::CharCount(text));
}

double PalvestrineView::LineStep(int size) const {
  const int p = TextPixels(size);
  const int h = draw::ScreenHeight();
  // Without a screen nothing is drawn: the design's step for 720 lines.
  if (h <= 0) return std::max(p / 720.0 * 1.62, 0.032);
  // A little more than the text's own height (2 p / height), so that rows one
  // step apart never overlap.
  return std::max(p / static_cast<double>(h) * 2.1, 0.032);
}

double PalvestrineView::PixelHeight() const {
  const int h = draw::ScreenHeight();
  // Without a screen nothing is drawn: the design's 720 lines.
  return 2.0 / (h > 0 ? h : 720);
}

double PalvestrineView::TextHalfHeight(int size) const { return TextPixels(size) * PixelHeight() / 2.0; }

double PalvestrineView::ButtonWidth(const std::string& caption) const { return TextWidth(caption, 14) + 0.016; }

double PalvestrineView::ToggleWidth(const std::string& caption) const {
  return 0.006 + 0.034 + 0.008 + TextWidth(caption, 13) + 0.012;
}

double PalvestrineView::ChoiceSegmentWidth(const std::vector<std::string>& options) const {
  double widest = 0.0;
  for (const std::string& option : options) widest = std::max(widest, TextWidth(option, 13));
  return widest + 0.016;
}

int PalvestrineView::AddButtonRow(const std::vector<RowButton>& buttons, double top, double bottom, double gap,
                                  double limit, const std::vector<RowCaption>& alongside) {
  std::vector<palvestrine::RowControl> controls;
  controls.reserve(buttons.size());
  for (const RowButton& b : buttons) controls.push_back({b.left, b.right, ButtonWidth(b.caption)});
  const std::vector<palvestrine::ViewRect> placed = palvestrine::FlowControlRow(controls, top, bottom, gap, limit);
  std::vector<RowCaption> captions = alongside;
  for (size_t i = 0; i < buttons.size(); ++i)
    captions.push_back({buttons[i].caption, ButtonCaptionRoom(placed[i].right - placed[i].left)});
  const int pixels = RowCaptionPixels(captions);
  for (size_t i = 0; i < buttons.size(); ++i)
    AddButton(buttons[i].caption, placed[i].left, top, placed[i].right, bottom, buttons[i].action, 0, pixels);
  return pixels;
}

ViewHitRegion PalvestrineView::AddButton(const std::string& caption, double left, double top, double right,
                                         double bottom, int action, int arg, int captionPixels) {
  const auto& pal = Palette();
  draw::FillRect(left, top, right, bottom, Hovered(left, top, right, bottom) ? pal.buttonHover : pal.button);
  draw::Line(left, top, right, top, pal.accent, 1.2);
  draw::Line(left, bottom, right, bottom, pal.accent, 1.0);
  const double captionRoom = ButtonCaptionRoom(right - left);
  DrawFittedTextAtPixels(caption, left + 0.006, (top + bottom) / 2 + 0.006, 14,
                         captionPixels > 0 ? captionPixels : FittedPixels(caption, 14, captionRoom), pal.brightText,
                         captionRoom);
  hitRegions.push_back({left, top, right, bottom, action, arg, {}});
  return hitRegions.back();
}

void PalvestrineView::DrawListScrollBar(palvestrine::ViewScrollList& list, double left, double top, double right,
                                        double bottom, int shown, int count, double minThumb, bool bottomAnchored) {
  const auto& pal = palvestrine::Palette();
  draw::FillRect(left, top, right, bottom, pal.tables.track);
  list.trackLeft = left;
  list.trackRight = right;
  list.trackTop = top;
  list.trackBottom = bottom;
  if (list.maxOffset < 1) {
    draw::FillRect(left + 0.002, top, right - 0.002, bottom, pal.text);
    list.thumbTop = top;
    list.thumbBottom = bottom;
    return;
  }
  const double height = top - bottom;
  const double thumb = std::max(shown * height / std::max(count, shown), minThumb);
  double fraction = std::clamp(static_cast<double>(list.offset) / list.maxOffset, 0.0, 1.0);
  // Offset 0 of a bottom-anchored list is its newest end, at the bottom.
  if (bottomAnchored) fraction = 1.0 - fraction;
  list.thumbTop = top - std::max(height - thumb, 0.001) * fraction;
  list.thumbBottom = list.thumbTop - thumb;
  draw::FillRect(left + 0.002, list.thumbTop, right - 0.002, list.thumbBottom, pal.highlight);
}

void PalvestrineView::AddButtonWithText(const std::string& caption, double left, double top, double right,
                                        double bottom, int action, const std::string& text) {
  AddButton(caption, left, top, right, bottom, action, 0);
  hitRegions.back().text = text;
}

void PalvestrineView::AddToggle(const std::string& caption, bool on, double left, double top, double right,
                                double bottom, int action, int captionPixels) {
  const auto& pal = Palette();
  const bool hover = Hovered(left, top, right, bottom);
  if (on) {
    draw::FillRect(left, top, right, bottom, hover ? 0.16f : 0.1f, hover ? 0.68f : 0.55f, hover ? 0.32f : 0.25f, 1.0f);
  } else {
    draw::FillRect(left, top, right, bottom, hover ? 0.58f : 0.45f, hover ? 0.28f : 0.2f, hover ? 0.28f : 0.2f, 1.0f);
  }
  draw::Line(left, top, right, top, pal.accent, 1.2);
  draw::Line(left, bottom, right, bottom, pal.accent, 1.0);
  const double boxLeft = left + 0.006;
  const double boxRight = boxLeft + std::min((right - left) * 0.22, 0.034);
  const double boxTop = top - 0.007;
  const double boxBottom = bottom + 0.007;
  if (on) {
    draw::FillRect(boxLeft, boxTop, boxRight, boxBottom, pal.controls.toggleOn);
    const double middle = (top + bottom) / 2;
    draw::Line(boxLeft + 0.006, middle, boxLeft + 0.013, bottom + 0.012, pal.black, 1.4);
    draw::Line(boxLeft + 0.013, bottom + 0.012, boxRight - 0.006, top - 0.01, pal.black, 1.4);
  } else {
    draw::FillRect(boxLeft, boxTop, boxRight, boxBottom, pal.controls.toggleOff);
    draw::Line(boxLeft + 0.006, top - 0.01, boxRight - 0.006, bottom + 0.01, pal.black, 1.2);
    draw::Line(boxRight - 0.006, top - 0.01, boxLeft + 0.006, bottom + 0.01, pal.black, 1.2);
  }
  const double captionRoom = ToggleCaptionRoom(right - left);
  DrawFittedTextAtPixels(caption, boxRight + 0.008, (top + bottom) / 2 + 0.006, 13,
                         captionPixels > 0 ? captionPixels : FittedPixels(caption, 13, captionRoom), pal.brightText,
                         captionRoom);
  hitRegions.push_back({left, top, right, bottom, action, 0, {}});
}

double PalvestrineView::ChoiceCaptionRoom(double width, size_t options) {
  return width / static_cast<double>(std::max<size_t>(options, 1)) - 0.012;
}

void PalvestrineView::AddChoice(const std::vector<std::string>& options, int selected, double left, double top,
                                double right, double bottom, int action, int captionPixels) {
  if (options.empty()) return;
  const auto& pal = Palette();
  draw::FillRect(left, top, right, bottom, pal.button);
  draw::Line(left, top, right, top, pal.accent, 1.2);
  draw::Line(left, bottom, right, bottom, pal.accent, 1.0);
  const size_t n = options.size();
  const double step = (right - left) / static_cast<double>(n);
  const double middle = (top + bottom) / 2;
  int pixels = captionPixels > 0 ? captionPixels : TextPixels(13);
  for (const std::string& option : options)
    pixels = std::min(pixels, FittedPixels(option, 13, ChoiceCaptionRoom(right - left, n)));
  for (size_t i = 0; i < n; ++i) {
    const double segLeft = left + step * static_cast<double>(i);
    const double segRight = i + 1 == n ? right : left + step * static_cast<double>(i + 1);
    const bool chosen = static_cast<int>(i) == selected;
    if (chosen) {
      draw::FillRect(segLeft + 0.002, top - 0.004, segRight - 0.002, bottom + 0.004, pal.controls.choiceChosen);
    } else if (Hovered(segLeft, top, segRight, bottom)) {
      draw::FillRect(segLeft + 0.002, top - 0.004, segRight - 0.002, bottom + 0.004, pal.buttonHover);
    }
    if (i > 0) draw::Line(segLeft, top - 0.004, segLeft, bottom + 0.004, pal.accent, 1.0);
    DrawFittedTextAtPixels(options[i], segLeft + 0.008, middle + 0.006, 13, pixels,
                           chosen ? pal.highlight : pal.brightText, segRight - segLeft - 0.012);
    hitRegions.push_back({segLeft, top, segRight, bottom, action, static_cast<int>(i), {}});
  }
}

void PalvestrineView::AddTextField(const std::string& caption, const std::string& value, bool masked,
                                   palvestrine::FocusField field, double x, double y, double right) {
  const auto& pal = Palette();
  DrawFittedText(caption, x, y - 0.014, 15, pal.text, 0.126);
  const bool isFocused = windowShown.focus == field;
  const double boxLeft = x + 0.13;
  const double boxBottom = y - 0.042;
  if (isFocused) {
    draw::FillRect(boxLeft, y, right, boxBottom, pal.controls.fieldFocused);
    draw::Line(boxLeft, y, right, y, pal.highlight, 1.8);
    draw::Line(boxLeft, boxBottom, right, boxBottom, pal.highlight, 1.4);
  } else {
    draw::FillRect(boxLeft, y, right, boxBottom, pal.controls.fieldFill);
    draw::Line(boxLeft, y, right, y, pal.accent, 1.0);
    draw::Line(boxLeft, boxBottom, right, boxBottom, pal.accent, 1.0);
  }
  const bool isChat = field == palvestrine::FocusField::ChatInput;
  // A focused field shows its editor's text, caret and selection.
  const GLTextInput* editor = commands.window.EditorOf(field);
  const std::string& text = editor ? editor->text : value;
  // A masked text shows one star per character: offsets into the text map to offsets into the stars.
  const std::string shown = masked ? std::string(utf8::CharCount(text), '*') : text;
  const auto inShown = [&](int at) {
    const size_t bytes = static_cast<size_t>(std::clamp(at, 0, static_cast<int>(text.size())));
    return masked ? utf8::CharCount(std::string_view(text).substr(0, bytes)) : bytes;
  };
  const double c = CellWidth(15);
  const double tx = x + 0.138;
  const size_t fit = std::max<size_t>(static_cast<size_t>(std::floor((right - 0.014 - tx) / std::max(c, 0.001))), 1);
  const size_t len = shown.size();
  int caretAt = static_cast<int>(text.size());
  if (isChat) caretAt = windowShown.chatCaret;
  if (editor) caretAt = editor->cursorPos;
  const size_t caret = std::min(inShown(caretAt), len);
  // Cells from the first shown character to a shown offset.
  const auto cells = [&](size_t at, size_t start, size_t length) {
    const size_t to = std::clamp(at, start, start + length);
    return static_cast<double>(utf8::CharCount(std::string_view(shown).substr(start, to - start)));
  };
  const palvestrine::ShownSpan span = palvestrine::FieldShownSpan(shown, fit, caret, isChat || editor);
  const size_t start = span.start;
  const std::string part = shown.substr(span.start, span.length);
  if (editor && editor->HasSelection()) {
    int from = 0, to = 0;
    editor->GetSelectionRange(from, to);
    const double a = cells(inShown(from), start, span.length);
    const double b = cells(inShown(to), start, span.length);
    if (b > a) draw::FillRect(tx + c * a, y - 0.006, tx + c * b, y - 0.036, pal.controls.fieldSelection);
  }
  if (!shown.empty()) {
    DrawText(part, tx, y - 0.015, 15, pal.brightText);
  } else if (!isChat) {
    DrawFittedText("(click to edit)", tx, y - 0.015, 15, pal.text, right - 0.014 - tx);
  }
  if (isFocused && draw::BlinkOn(500)) {
    const double chars = shown.empty() ? 0.0 : std::min(cells(caret, start, span.length), static_cast<double>(fit));
    const double cx = std::min(tx + c * chars, right - 0.014);
    draw::Line(cx, y - 0.008, cx, y - 0.034, pal.highlight, 1.5);
  }
  hitRegions.push_back({boxLeft, y, right, boxBottom, +ViewAction::FocusField, static_cast<int>(field), {}});
}

void PalvestrineView::DrawSectionBox(double left, double top, double right, double bottom, const std::string& title) {
  const auto& pal = Palette();
  draw::FillRect(left, top, right, bottom, pal.controls.sectionFill);
  draw::Line(left, top, right, top, pal.accent, 1.2);
  draw::Line(left, bottom, right, bottom, pal.controls.sectionEdge, 1.0);
  DrawText(title, left + 0.01, top - 0.02, 14, pal.highlight);
}

void PalvestrineView::DrawTabBar(double x, double y, double rightLimit) {
  const auto& pal = Palette();
  const int w = draw::ScreenWidth();
  const double p = 2.0 / (w > 0 ? w : 1280);
  const int current = static_cast<int>(windowShown.page);
  const bool flashing = commands.window.IsPrivateMessageFlashActive() && draw::BlinkOn(260);
  for (int i = 0; i < 8; ++i) {
    if (x >= rightLimit) break;
    std::string caption = kDefaultTabLabels[i];
    if (static_cast<size_t>(i) < client.settings.lobby_top_buttons.size() &&
        !client.settings.lobby_top_buttons[static_cast<size_t>(i)].empty()) {
      caption = client.settings.lobby_top_buttons[static_cast<size_t>(i)];
    }
    const double right = x + std::max(TextWidth(caption, 14) + 26 * p, 92 * p);
    const double bottom = y - 0.044;
    const bool hover = Hovered(x, y, right, bottom);
    const bool isCurrent = i == current;
    if (i == 2 && flashing) {
      if (hover) {
        draw::FillRect(x, y, right, bottom, pal.controls.tabFlashHover);
      } else {
        draw::FillRect(x, y, right, bottom, pal.alert);
      }
      draw::Line(x, y, right, y, pal.highlight, 1.4);
      draw::Line(x, bottom, right, bottom, pal.highlight, 1.0);
      DrawText(caption, x + 0.006, y - 0.016, 14, pal.brightText);
    } else {
      if (hover) {
        draw::FillRect(x, y, right, bottom, pal.controls.tabHover);
      } else if (isCurrent) {
        draw::FillRect(x, y, right, bottom, pal.controls.tabCurrent);
      } else {
        draw::FillRect(x, y, right, bottom, pal.controls.tabIdle);
      }
      draw::Line(x, y, right, y, pal.controls.tabEdge, isCurrent ? 2.0 : 1.4);
      draw::Line(x, bottom, right, bottom, pal.controls.tabEdge, 1.0);
      draw::Line(x, y, x, bottom, pal.controls.tabEdge, 1.0);
      draw::Line(right, y, right, bottom, pal.controls.tabEdge, 1.0);
      DrawText(caption, x + 0.006, y - 0.016, 14, pal.controls.tabEdge);
    }
    hitRegions.push_back({x, y, right, bottom, +ViewAction::SelectTab, i, {}});
    if (isCurrent) {
      draw::Line(x + 0.006, y - 0.039, right - 0.006, y - 0.039, pal.controls.tabEdge, 2.0);
      draw::Line(x, y, right, y, pal.controls.tabEdge, 1.4);
    }
    x = right + 4 * p;
  }
}

void PalvestrineView::DrawLobbyPanel(double left, double top, double right, double bottom) {
  DrawSectionBox(left, top, right, bottom, "Lobby");
  const double pageLeft = left + 0.02;
  const double pageTop = top - 0.075;
  const double pageRight = right - 0.02;
  const double pageBottom = bottom + 0.018;
  MarkDumpArea("lobby", left, top, right, bottom);
  // The page may use everything below the tab bar.
  MarkDumpArea("page", pageLeft, top - 0.056, pageRight, pageBottom);
  const int tab = static_cast<int>(windowShown.page);
  double limit = right - 0.01;
  if (tab == 4) limit = std::max(pageRight - std::clamp((pageRight - pageLeft) * 0.34, 0.46, 0.62) - 0.014, pageLeft);
  // The tabs start right of the "Lobby" heading, which they would cover.
  DrawTabBar(left + 0.02 + TextWidth("Lobby", 14), top - 0.012, limit);
  switch (tab) {
    case 0: loginPage.Draw(pageLeft, pageTop, pageRight, pageBottom); break;
    case 1: logPage.Draw(pageLeft, pageTop, pageRight, pageBottom); break;
    case 2: DrawChatPage(pageLeft, pageTop, pageRight, pageBottom); break;
    case 3: DrawBattleListPage(pageLeft, pageTop, pageRight, pageBottom); break;
    case 4: DrawBattleRoomPage(pageLeft, pageTop, pageRight, pageBottom); break;
    case 5: syncPage.Draw(pageLeft, pageTop, pageRight, pageBottom); break;
    case 6: downloadsPage.Draw(pageLeft, pageTop, pageRight, pageBottom); break;
    case 7: settingsPage.Draw(pageLeft, pageTop, pageRight, pageBottom); break;
    default: break;
  }
}

void PalvestrineView::DrawUsersChannelsPanel(double left, double top, double right, double bottom) {
  const auto& pal = Palette();
  DrawSectionBox(left, top, right, bottom, "Users / Channels");
  DrawText("Channels", left + 0.01, top - 0.055, 13, pal.text);
  const palvestrine::LobbyState& state = client.lobbyState;
  double y = top - 0.085;
  for (const palvestrine::LobbyChannel& channel : state.channels) {
    if (!palvestrine::IsListedChatChannel(channel.name)) continue;
    if (y < bottom + 0.18) break;
    const bool current = channel.name == state.currentChannel;
    if (current) draw::FillRect(left + 0.006, y + 0.014, right - 0.006, y - 0.014, pal.chat.currentRow);
    DrawText("#" + channel.name + " (" + std::to_string(channel.members.size()) + ")", left + 0.014, y, 13,
             current ? pal.highlight : pal.brightText);
    hitRegions.push_back(
        {left + 0.006, y + 0.016, right - 0.006, y - 0.016, +ViewAction::SelectChatTarget, 0, channel.name});
    y -= 0.03;
  }
  DrawText("Online " + std::to_string(state.users.size()), left + 0.01, y - 0.016, 13, pal.text);
  y -= 0.03 + 0.016;
  for (const palvestrine::LobbyUser& user : state.users) {
    if (y < bottom + 0.015) break;
    std::string row = user.name.substr(0, utf8::FitPrefix(user.name, 20));
    if (user.inGame) row += " game";
    if (user.away) row += " away";
    DrawText(row, left + 0.014, y, 13, user.away ? pal.text : pal.brightText);
    y -= 0.026;
  }
}
