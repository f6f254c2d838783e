// The debug-drawing module's state, its switches, adding and expiry.
#include "framework/render/debug_draw.h"

#include <algorithm>
#include <utility>

#include "framework/render/debug_draw_state.h"

namespace DebugDraw {
namespace detail {

// The state is built on the first call and shared by all functions of the module.
State& GetState() {
  static State state;
  return state;
}

// One shared bit is enough: category 3 passes a mask of 2, while category 0 never passes. Groups
// are listed by exclusion, so one never mentioned before counts as enabled.
bool Passes(const State& state, int category, const std::string& group) {
  return state.enabled && (category & state.categoryMask) != 0 && state.disabledGroups.count(group) == 0;
}

}  // namespace detail

namespace {

using detail::GetState;

// May return the argument itself, so the result must not outlive it.
const std::string& GroupName(const std::string& name) {
  static const std::string kDefault = "default";
  return name.empty() ? kDefault : name;
}

// Shared start of both adding paths: the filters, then the group is known.
bool Admit(int category) {
  // The filters come first, so a rejected entry leaves no trace: its group is not added to the
  // known ones either.
  detail::State& s = GetState();
  if (!detail::Passes(s, category, s.currentGroup)) return false;
  s.knownGroups.insert(s.currentGroup);
  return true;
}

// A null colour leaves the entry's default colour. A duration of 0 or less gives a one-frame entry
// with nothing remaining. The group comes from the module state, not from a parameter, so a
// ScopedGroup must be alive when the entry is added.
void Fill(DebugDrawEntry& entry, const GLColor* color, float duration, bool depthTest, int category) {
  if (color) entry.color = *color;
  entry.timed = duration > 0.0f;
  entry.remaining = entry.timed ? duration : 0.0f;
  entry.depthTested = depthTest;
  entry.category = category;
  entry.group = GetState().currentGroup;
}

// Stable in-place removal of the entries `drop` selects.
template <typename Entry, typename Drop>
void Compact(std::vector<Entry>& entries, Drop drop) {
  // remove_if keeps the survivors in their order, which Lines and Texts promise to their readers.
  entries.erase(std::remove_if(entries.begin(), entries.end(), drop), entries.end());
}

}  // namespace

void SetRenderer(Rend* renderer) { GetState().renderer = renderer; }

Rend* GetRenderer() { return GetState().renderer; }

void Reset() {
  detail::State& s = GetState();
  // Assigning a fresh State wipes every member, so the renderer pointer is carried across by hand;
  // it registers itself and would otherwise have to do so again.
  Rend* renderer = s.renderer;
  s = detail::State();
  s.renderer = renderer;
}

void SetEnabled(bool enabled) {
  GetState().enabled = enabled;
  // Timed entries go too, so enabling again starts with an empty queue.
  if (!enabled) Clear();
}

bool IsEnabled() { return GetState().enabled; }

void Clear() {
  detail::State& s = GetState();
  s.lines.clear();
  s.texts.clear();
  s.vertexScratch.clear();
}

void SetCategoryEnabled(int bits, bool on) {
  int& mask = GetState().categoryMask;
  // Only the given bits change: switching 8 off in a mask of 15 leaves 7.
  mask = on ? (mask | bits) : (mask & ~bits);
}

bool IsCategoryEnabled(int bits) { return (bits & GetState().categoryMask) != 0; }

void SetGroupEnabled(const std::string& name, bool enabled) {
  detail::State& s = GetState();
  const std::string& group = GroupName(name);
  // Naming a group here makes it known even if nothing was ever drawn in it, so GetStats counts
  // it.
  s.knownGroups.insert(group);
  if (enabled)
    s.disabledGroups.erase(group);
  else
    s.disabledGroups.insert(group);
}

bool IsGroupEnabled(const std::string& name) { return GetState().disabledGroups.count(GroupName(name)) == 0; }

void SetDefaultLineWidth(float width) { GetState().defaultLineWidth = std::clamp(width, 1.0f, 12.0f); }

float GetDefaultLineWidth() { return GetState().defaultLineWidth; }

void SetCircleSegments(int segments) { GetState().circleSegments = std::clamp(segments, 8, 256); }

int GetCircleSegments() { return GetState().circleSegments; }

DebugDrawStats GetStats() {
  const detail::State& s = GetState();
  DebugDrawStats stats;
  stats.lines = s.lines.size();
  stats.texts = s.texts.size();
  // The timed flag puts each entry in exactly one of the two counts, so they add up to the total.
  for (const DebugDrawLine& line : s.lines) ++(line.timed ? stats.timedLines : stats.oneFrameLines);
  for (const DebugDrawText& text : s.texts) ++(text.timed ? stats.timedTexts : stats.oneFrameTexts);
  stats.knownGroups = s.knownGroups.size();
  stats.disabledGroups = s.disabledGroups.size();
  return stats;
}

const std::vector<DebugDrawLine>& Lines() { return GetState().lines; }

const std::vector<DebugDrawText>& Texts() { return GetState().texts; }

int GetCurrentCategory() { return GetState().currentCategory; }

const std::string& GetCurrentGroup() { return GetState().currentGroup; }

// The destructor puts back the value found here, so nested scopes unwind correctly as long as they
// end in reverse order.
ScopedCategory::ScopedCategory(int category) : saved_(GetState().currentCategory) {
  GetState().currentCategory = category;
}

ScopedCategory::~ScopedCategory() { GetState().currentCategory = saved_; }

ScopedGroup::ScopedGroup(std::string name) : saved_(GetState().currentGroup) {
  GetState().currentGroup = name.empty() ? std::string("default") : std::move(name);
}

ScopedGroup::~ScopedGroup() { GetState().currentGroup = std::move(saved_); }

void Update(float seconds) {
  detail::State& s = GetState();
  // The idle frame returns here: nothing queued costs nothing.
  if (!s.enabled || (s.lines.empty() && s.texts.empty())) return;
  // A negative step counts as zero, so no entry gains time.
  seconds = std::max(seconds, 0.0f);
  for (DebugDrawLine& line : s.lines)
    if (line.timed) line.remaining -= seconds;
  // An entry of 0.5 seconds under steps of 0.2 has 0.3, then 0.1 left and goes on the third call.
  // One-frame entries are left for EndFrame.
  Compact(s.lines, [](const DebugDrawLine& line) { return line.timed && line.remaining <= 0.0f; });
  for (DebugDrawText& text : s.texts)
    if (text.timed) text.remaining -= seconds;
  Compact(s.texts, [](const DebugDrawText& text) { return text.timed && text.remaining <= 0.0f; });
}

void EndFrame() {
  detail::State& s = GetState();
  if (s.lines.empty() && s.texts.empty()) return;
  // Without this call one-frame entries would stay queued and be drawn again by the next Render.
  Compact(s.lines, [](const DebugDrawLine& line) { return !line.timed; });
  Compact(s.texts, [](const DebugDrawText& text) { return !text.timed; });
}

void AddLine(const Vec3D& from, const Vec3D& to, const GLColor* color, float duration, bool depthTest, int category,
             float width) {
  if (!Admit(category)) return;
  DebugDrawLine& line = GetState().lines.emplace_back();
  Fill(line, color, duration, depthTest, category);
  line.from = from;
  line.to = to;
  line.width = std::clamp(width, 1.0f, 12.0f);
}

void Text(const Vec3D& position, const std::string& text, const GLColor* color, const DebugDrawTextOptions& options,
          float duration, bool depthTest, int category) {
  // An empty label is dropped before its group is registered.
  if (text.empty() || !detail::Passes(GetState(), category, GetState().currentGroup)) return;
  // The filters have just passed, so this cannot refuse; it is called to register the group.
  Admit(category);
  DebugDrawText& entry = GetState().texts.emplace_back();
  Fill(entry, color, duration, depthTest, category);
  entry.position = position;
  entry.text = text;
  entry.options = options;
}

void Text(const Vec3D& position, const std::string& text, const GLColor* color, const DebugDrawTextOptions& options,
          float duration, bool depthTest) {
  // The shorter overloads fill in default options or the current category and end in the full one
  // above.
  Text(position, text, color, options, duration, depthTest, GetState().currentCategory);
}

void Text(const Vec3D& position, const std::string& text, const GLColor* color, float duration, bool depthTest,
          int category) {
  Text(position, text, color, DebugDrawTextOptions{}, duration, depthTest, category);
}

void Text(const Vec3D& position, const std::string& text, const GLColor* color, float duration, bool depthTest) {
  Text(position, text, color, DebugDrawTextOptions{}, duration, depthTest, GetState().currentCategory);
}

}  // namespace DebugDraw
