#pragma once
// What the text input, the text area and the table share: the text listener
// lists, the system clipboard, the Shift state and the selection ends.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GLChildWindow;

using TextCallback = std::function<void(std::string)>;
using TextCallbacks = std::vector<TextCallback>;

// Calls every callback of the list in order, each with its own copy of the
// text. An empty slot is skipped (a caller's mistake must not end the frame).
void InvokeTextCallbacks(const TextCallbacks& list, const std::string& text);
void InvokeTextCallbacks(const TextCallbacks& list, const char* text);

namespace widgets {

// The system clipboard (SDL's). Get is false when it gives nothing.
void SetClipboardText(const std::string& text);
bool GetClipboardText(std::string& out);

// Shift (either key) in the window manager's modifier state; SDL's without one.
bool ShiftHeld(const GLChildWindow& widget);

// The manager's clock in milliseconds; SDL's ticks without one.
unsigned long long NowMs(const GLChildWindow& widget);
// The renderer's redraw clock (ns; 0 without one), which blinks are read on.
int64_t RedrawClockNs(const GLChildWindow& widget);
// While a frame is collected: whether a blink shown `halfMs`, then hidden as
// long, from `sinceNs` on, shows; asks for the frame that flips it (shown
// without a renderer).
bool Blink(const GLChildWindow& widget, uint64_t halfMs, int64_t sinceNs);

// A caret and selection over a byte string: the selection runs between
// `anchor` and `end` (each -1 = none); positions are kept on character
// starts so no edit cuts a UTF-8 character.
struct TextSelection {
  // Non-empty when both ends are >= 0 and differ.
  static bool Has(int anchor, int end);
  // [start, end) with each end clamped to 0..length.
  static void Range(int anchor, int end, int length, int& start, int& stop);
};

}  // namespace widgets
