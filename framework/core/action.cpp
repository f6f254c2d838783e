// An action runs only while it may be used: a key or a stale region cannot
// reach a call its button would not offer.
#include "framework/core/action.h"

bool Action::Activate(int arg, const std::string& text) const {
  if (!Enabled()) return false;
  if (call_) call_(arg, text);
  return true;
}
