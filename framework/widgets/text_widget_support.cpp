// Listener lists, clipboard, modifiers and clock for the text widgets.
#include "framework/widgets/text_widget_support.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "framework/render/rend.h"
#include "framework/widgets/widget_support.h"
#include "framework/windows/gl_child_window.h"
#include "framework/windows/ostrel.h"

// Gives the text widgets listener dispatch, the clipboard, the Shift state, clocks and selection
// arithmetic. Helpers that take a widget ask its window manager first; without one, Shift and
// milliseconds come from SDL, the redraw clock reads 0 and a blink stays shown. The selection
// helpers depend only on the positions passed in.
void InvokeTextCallbacks(const TextCallbacks& list, const std::string& text) {
  widgets::Invoke<std::string>(list, text);
}

void InvokeTextCallbacks(const TextCallbacks& list, const char* text) {
  InvokeTextCallbacks(list, std::string(text ? text : ""));
}

namespace widgets {

void SetClipboardText(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

bool GetClipboardText(std::string& out) {
  out.clear();
  // SDL allocates this string for the caller, so it is copied and then released with SDL_free, not
  // delete.
  char* raw = SDL_GetClipboardText();
  if (!raw) return false;
  out = raw;
  SDL_free(raw);
  return !out.empty();
}

bool ShiftHeld(const GLChildWindow& widget) {
  const Ostrel* o = widget.Manager();
  const unsigned mods =
      o && o->Services().modifiers ? o->Services().modifiers() : static_cast<unsigned>(SDL_GetModState());
  return (mods & KMOD_SHIFT) != 0;
}

unsigned long long NowMs(const GLChildWindow& widget) {
  const Ostrel* o = widget.Manager();
  return o ? o->NowMs() : SDL_GetTicks64();
}

int64_t RedrawClockNs(const GLChildWindow& widget) {
  const Ostrel* o = widget.Manager();
  return o && o->Services().rend ? o->Services().rend->redraw.Now() : 0;
}

bool Blink(const GLChildWindow& widget, uint64_t halfMs, int64_t sinceNs) {
  const Ostrel* o = widget.Manager();
  Rend* rend = o ? o->Services().rend : nullptr;
  // `sinceNs` must be read on the same redraw clock; a half period of 500 ms becomes 500'000'000
  // ns.
  return !rend || rend->redraw.Blink(static_cast<int64_t>(halfMs) * 1'000'000, sinceNs);
}

bool TextSelection::Has(int anchor, int end) { return anchor >= 0 && end >= 0 && anchor != end; }

void TextSelection::Range(int anchor, int end, int length, int& start, int& stop) {
  // Clamped before ordering: anchor 7, end 2, length 5 gives 2..5. A negative length counts as 0,
  // which keeps the clamp bounds in order.
  const int a = std::clamp(anchor, 0, std::max(length, 0));
  const int b = std::clamp(end, 0, std::max(length, 0));
  start = std::min(a, b);
  stop = std::max(a, b);
}

}  // namespace widgets
