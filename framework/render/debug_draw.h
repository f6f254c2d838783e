#pragma once
// Immediate-mode diagnostic geometry in world space: line segments, shapes
// made of segments, and text labels, each for this frame only or for a number
// of seconds, filtered by a global switch, category bits and named groups.
//
// Per frame: Update (expiry) with the seconds since the previous frame, then
// the adding calls, then Render under the caller's modelview and projection,
// then EndFrame (drops the one-frame entries). Render uses the fixed-function
// pipeline, so it draws only in a compatibility-profile context; in a core
// profile it says so once in the log and draws nothing.
//
// Module state, main thread only. One file per concern: debug_draw_<concern>.cpp.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/vec.h"
#include "framework/render/gl_color.h"

class Rend;

struct DebugDrawTextOptions {
  // 0 = the projected point is the text's left edge, 1 = its centre, 2 = its
  // right edge; anything else counts as 0.
  int32_t alignment = 0;
  // Pixels added after projection (x to the right, y upwards).
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  // World units; 0 or less = no fading and no cut-off.
  float fadeDistance = 0.0f;
};

// What every entry carries besides its geometry.
struct DebugDrawEntry {
  GLColor color;
  // Seconds left; 0 for a one-frame entry.
  float remaining = 0.0f;
  bool timed = false;
  bool depthTested = false;
  int category = 1;
  // The current group when the entry was added.
  std::string group;
};

struct DebugDrawLine : DebugDrawEntry {
  Vec3D from;
  Vec3D to;
  // Pixels, within 1..12.
  float width = 1.0f;
};

struct DebugDrawText : DebugDrawEntry {
  Vec3D position;
  // Never empty.
  std::string text;
  DebugDrawTextOptions options;
};

struct DebugDrawStats {
  uint64_t lines = 0;
  uint64_t texts = 0;
  uint64_t oneFrameLines = 0;
  uint64_t oneFrameTexts = 0;
  uint64_t timedLines = 0;
  uint64_t timedTexts = 0;
  uint64_t knownGroups = 0;
  uint64_t disabledGroups = 0;
};

namespace DebugDraw {

// The renderer whose font draws the labels and whose window size places
// them; null = no labels. The renderer registers itself.
void SetRenderer(Rend* renderer);
Rend* GetRenderer();
// Back to the initial state: enabled, category 1, every category, width 1.8,
// 32 segments, group "default", no groups, no entries. The GL buffer name is
// forgotten (it belongs to a context that may be gone).
void Reset();

void SetEnabled(bool enabled);
bool IsEnabled();
// Drops every entry.
void Clear();
void SetCategoryEnabled(int bits, bool on);
bool IsCategoryEnabled(int bits);
// An empty name means "default".
void SetGroupEnabled(const std::string& name, bool enabled);
bool IsGroupEnabled(const std::string& name);
void SetDefaultLineWidth(float width);
float GetDefaultLineWidth();
void SetCircleSegments(int segments);
int GetCircleSegments();
DebugDrawStats GetStats();
// Read-only views of the queued entries, in insertion order.
const std::vector<DebugDrawLine>& Lines();
const std::vector<DebugDrawText>& Texts();
int GetCurrentCategory();
const std::string& GetCurrentGroup();

// Sets the current category for its lifetime.
class ScopedCategory {
 public:
  explicit ScopedCategory(int category);
  ~ScopedCategory();
  ScopedCategory(const ScopedCategory&) = delete;
  ScopedCategory& operator=(const ScopedCategory&) = delete;

 private:
  int saved_;
};

// Sets the current group ("default" for an empty name) for its lifetime.
class ScopedGroup {
 public:
  explicit ScopedGroup(std::string name);
  ~ScopedGroup();
  ScopedGroup(const ScopedGroup&) = delete;
  ScopedGroup& operator=(const ScopedGroup&) = delete;

 private:
  std::string saved_;
};

// Counts down the timed entries and drops those whose time ran out.
void Update(float seconds);
// Drops the one-frame entries.
void EndFrame();
// Draws every entry that passes the filters (compatibility context only).
void Render();
// Queues the demonstration scene around `origin`.
void DrawDemo(const Vec3D& origin, double scale, float duration);

// Adding. Durations of 0 or less mean this frame only; widths are pixels and
// clamped to 1..12; where the category or width is left out the current
// category or the default width is used.
void AddLine(const Vec3D& from, const Vec3D& to, const GLColor* color, float duration, bool depthTest, int category,
             float width);
void Line(const Vec3D& from, const Vec3D& to, const GLColor* color, float duration, bool depthTest);
void Line(const Vec3D& from, const Vec3D& to, const GLColor* color, float duration, bool depthTest, int category);
void Line(const Vec3D& from, const Vec3D& to, const GLColor* color, float width, float duration, bool depthTest);
void Line(const Vec3D& from, const Vec3D& to, const GLColor* color, float width, float duration, bool depthTest,
          int category);
void Arrow(const Vec3D& from, const Vec3D& to, const GLColor* color, float duration, bool depthTest);
void Arrow(const Vec3D& from, const Vec3D& to, const GLColor* color, float duration, bool depthTest, int category);
void Arrow(const Vec3D& from, const Vec3D& to, const GLColor* color, float width, float duration, bool depthTest);
void Arrow(const Vec3D& from, const Vec3D& to, const GLColor* color, float width, float duration, bool depthTest,
           int category);
void Cross(const Vec3D& centre, double size, const GLColor* color, float duration, bool depthTest);
void Cross(const Vec3D& centre, double size, const GLColor* color, float duration, bool depthTest, int category);
void Box(const Vec3D& min, const Vec3D& max, const GLColor* color, float duration, bool depthTest);
void Box(const Vec3D& min, const Vec3D& max, const GLColor* color, float duration, bool depthTest, int category);
// axisA, axisB, axisC are half-extent vectors.
void OrientedBox(const Vec3D& centre, const Vec3D& axisA, const Vec3D& axisB, const Vec3D& axisC, const GLColor* color,
                 float duration, bool depthTest);
void OrientedBox(const Vec3D& centre, const Vec3D& axisA, const Vec3D& axisB, const Vec3D& axisC, const GLColor* color,
                 float duration, bool depthTest, int category);
void BoxCorners(const Vec3D corners[8], const GLColor* color, float duration, bool depthTest);
void BoxCorners(const Vec3D corners[8], const GLColor* color, float duration, bool depthTest, int category);
// Without axes a circle lies in the plane of (1, 0, 0) and (0, 0, 1).
void Circle(const Vec3D& centre, double radius, const GLColor* color, float duration, bool depthTest);
void Circle(const Vec3D& centre, double radius, const GLColor* color, float duration, bool depthTest, int category);
void Circle(const Vec3D& centre, double radius, const GLColor* color, int segments, float duration, bool depthTest,
            int category);
void Circle(const Vec3D& centre, double radius, const GLColor* color, float width, float duration, bool depthTest);
void Circle(const Vec3D& centre, double radius, const GLColor* color, float width, float duration, bool depthTest,
            int category);
void Circle(const Vec3D& centre, double radius, const GLColor* color, int segments, float width, float duration,
            bool depthTest, int category);
// The axes are used as given (not normalised).
void Circle(const Vec3D& centre, const Vec3D& axisU, const Vec3D& axisV, double radius, const GLColor* color,
            int segments, float duration, bool depthTest, int category, float width);
void Sphere(const Vec3D& centre, double radius, const GLColor* color, float duration, bool depthTest);
void Sphere(const Vec3D& centre, double radius, const GLColor* color, float duration, bool depthTest, int category);
void Cylinder(const Vec3D& from, const Vec3D& to, double radius, const GLColor* color, float duration, bool depthTest);
void Cylinder(const Vec3D& from, const Vec3D& to, double radius, const GLColor* color, float duration, bool depthTest,
              int category);
void Cone(const Vec3D& base, const Vec3D& apex, double radius, const GLColor* color, float duration, bool depthTest);
void Cone(const Vec3D& base, const Vec3D& apex, double radius, const GLColor* color, float duration, bool depthTest,
          int category);
void Capsule(const Vec3D& from, const Vec3D& to, double radius, const GLColor* color, float duration, bool depthTest);
void Capsule(const Vec3D& from, const Vec3D& to, double radius, const GLColor* color, float duration, bool depthTest,
             int category);
// Open: no stroke from the last point back to the first.
void Polyline(const std::vector<Vec3D>& points, const GLColor* color, float duration, bool depthTest);
void Polyline(const std::vector<Vec3D>& points, const GLColor* color, float duration, bool depthTest, int category);
void Polyline(const std::vector<Vec3D>& points, const GLColor* color, float width, float duration, bool depthTest);
void Polyline(const std::vector<Vec3D>& points, const GLColor* color, float width, float duration, bool depthTest,
              int category);
void Triangle(const Vec3D& a, const Vec3D& b, const Vec3D& c, const GLColor* color, float duration, bool depthTest);
void Triangle(const Vec3D& a, const Vec3D& b, const Vec3D& c, const GLColor* color, float duration, bool depthTest,
              int category);
// An empty text adds nothing.
void Text(const Vec3D& position, const std::string& text, const GLColor* color, float duration, bool depthTest);
void Text(const Vec3D& position, const std::string& text, const GLColor* color, float duration, bool depthTest,
          int category);
void Text(const Vec3D& position, const std::string& text, const GLColor* color, const DebugDrawTextOptions& options,
          float duration, bool depthTest);
void Text(const Vec3D& position, const std::string& text, const GLColor* color, const DebugDrawTextOptions& options,
          float duration, bool depthTest, int category);

}  // namespace DebugDraw
