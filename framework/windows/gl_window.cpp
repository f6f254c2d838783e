// The window's life cycle, its children, its title segments, border auto-hide.
#include "framework/windows/gl_window.h"

#include <cctype>

#include "framework/core/core.h"
#include "framework/render/theme.h"
#include "framework/windows/ostrel.h"

namespace {

// Keys reserved for the segments SetTitle derives from a title. SetTitle erases them on each call,
// so a segment stored under one of them by other code lasts only until the next title.
const char* const kLegacyLeft = "__legacy_left";
const char* const kLegacyCenter = "__legacy_center";
const char* const kLegacyRight = "__legacy_right";

// The casts matter because isspace is undefined for a negative char, such as a UTF-8 byte where
// char is signed. Text of nothing but whitespace comes back empty.
std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

GLWindow::~GLWindow() = default;

bool GLWindow::Init() {
  backgroundColor = std::make_unique<GLColor>();
  borderColor = std::make_unique<GLColor>(0.5f, 0.5f, 0.5f, 1.0f);
  focusColor = std::make_unique<GLColor>(Theme::FocusColor());
  titleBarColor = std::make_unique<GLColor>(0.75f, 0.75f, 0.0f, 1.0f);
  captionColor = std::make_unique<GLColor>(0.0f, 0.0f, 0.0f, 1.0f);
  footerColor = std::make_unique<GLColor>(0.1f, 0.1f, 0.14f, 0.95f);
  footerOutlineColor = std::make_unique<GLColor>(0.55f, 0.55f, 0.62f, 1.0f);
  footerTextColor = std::make_unique<GLColor>(0.92f, 0.92f, 0.96f, 1.0f);
  name = "WindowID = " + std::to_string(id);
  childLabelPrefix = std::to_string(id) + ":";
  return true;
}

// Resetting childTransform along with the children keeps a running drag from referring to a widget
// id that no longer exists.
void GLWindow::Deinit() {
  for (auto& [childId, child] : children) {
    if (child) child->Deinit();
  }
  children.clear();
  childTransform = ChildTransform{};
  backgroundColor.reset();
  borderColor.reset();
  focusColor.reset();
  titleBarColor.reset();
  captionColor.reset();
  footerColor.reset();
  footerOutlineColor.reset();
  footerTextColor.reset();
}

bool GLWindow::EventKeyPressed(int /*key*/, bool /*shift*/, bool /*ctrl*/, bool /*alt*/) { return false; }

void GLWindow::SaveExtraState(nlohmann::json& /*out*/) {}

void GLWindow::ApplyExtraState(const nlohmann::json& /*state*/) {}

GLChildWindow* GLWindow::FindChild(int childId) const {
  const auto it = children.find(childId);
  return it == children.end() ? nullptr : it->second.get();
}

// "A | B | C | D" gives left "A", centre "B" and right "C | D"; "A || B" drops the empty piece and
// gives left "A" and right "B". Segments under other keys are kept.
void GLWindow::SetTitle(const std::string& text) {
  title = text;
  titleSegments.erase(kLegacyLeft);
  titleSegments.erase(kLegacyCenter);
  titleSegments.erase(kLegacyRight);
  if (text.empty() || text.find('\n') != std::string::npos) return;
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    const std::string piece = Trim(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (!piece.empty()) pieces.push_back(piece);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (pieces.empty()) return;
  SetTitleSegment(kLegacyLeft, pieces[0], 0, 0);
  if (pieces.size() == 2) SetTitleSegment(kLegacyRight, pieces[1], 2, 0);
  if (pieces.size() >= 3) {
    SetTitleSegment(kLegacyCenter, pieces[1], 1, 0);
    std::string right = pieces[2];
    for (size_t i = 3; i < pieces.size(); ++i) right += " | " + pieces[i];
    SetTitleSegment(kLegacyRight, right, 2, 0);
  }
}

// Empty text keeps the entry but hides it. The entry still counts in titleSegments, so DrawFooter
// does not fall back to the plain title until it is removed.
void GLWindow::SetTitleSegment(const std::string& key, const std::string& text, int alignmentValue, int priority) {
  if (key.empty()) return;
  TitleSegment& segment = titleSegments[key];
  segment.key = key;
  segment.text = text;
  segment.alignment = alignmentValue;
  segment.priority = priority;
  segment.shown = !text.empty();
}

void GLWindow::RemoveTitleSegment(const std::string& key) {
  if (!key.empty()) titleSegments.erase(key);
}

void GLWindow::ClearTitleSegments() { titleSegments.clear(); }

// Switching on does not start the countdown: with the deadline still 0, the next UpdateAutoClose
// hides the border until RestartAutoClose runs. Switching off shows the border at once and forgets
// the deadline.
void GLWindow::SetAutoClose(bool on, double seconds) {
  autoHide = on;
  autoHideSeconds = seconds > 0.0 ? seconds : 0.0;
  if (!on) {
    autoHideDeadline = 0;
    borderShown = true;
  }
}

// With 2.5 seconds, the deadline is 2500 ms after the manager's current clock value.
void GLWindow::RestartAutoClose() {
  if (!autoHide) return;
  const uint64_t now = manager ? manager->NowMs() : 0;
  autoHideDeadline = now + static_cast<uint64_t>(std::llround(std::max(autoHideSeconds, 0.0) * 1000.0));
  borderShown = true;
}

// A deadline of 0 means the countdown was never started, so the border is hidden. The deadline
// millisecond itself still counts as shown.
void GLWindow::UpdateAutoClose() {
  if (!autoHide) return;
  const uint64_t now = manager ? manager->NowMs() : 0;
  borderShown = autoHideDeadline != 0 && now <= autoHideDeadline;
}

// The fallback of 1 keeps pixel-to-NDC divisions defined for a window without a manager.
int GLWindow::ScreenWidth() const { return manager ? manager->ScreenWidth() : 1; }

int GLWindow::ScreenHeight() const { return manager ? manager->ScreenHeight() : 1; }

Rend* GLWindow::Renderer() const { return manager ? manager->Services().rend : nullptr; }
