#pragma once
// A frame's drawing as data: one vertex and one index stream and, in drawing
// order, the commands that consume them. Consecutive primitives with equal
// state land in one run (one indexed draw); a state change the GL must see in
// order (the stencil test, a stencil clip, the scissor, a caller's own GL
// drawing) is a command of its own between runs.
//
// Two lists compare equal when submitting either would put the same pixels on
// a cleared screen: that is how a frame that changed nothing is told apart.

#include <SDL2/SDL_opengl.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "framework/render/changed_boxes.h"
#include "framework/render/clip_box.h"
#include "framework/render/modern_renderer.h"

// What a run of primitives shares. Lines keep their width; triangles ignore it.
struct DrawState {
  GLenum mode = GL_TRIANGLES;
  GLuint texture = 0;
  float lineWidth = 1.0f;
  // 0 unless the draw blurs (a texture and a sigma above the plain threshold).
  float blurSigma = 0.0f;
  // Additive blending (only with a texture).
  bool additive = false;
  // Drawn with blending off: plain triangles whose every vertex has alpha 1
  // put the same pixels either way (source times 1 plus destination times
  // 0), and a software rasteriser fills them far faster unblended. Also a
  // blended body given the colour its blend gives (DrawList::Flattened).
  bool opaque = false;

  // The state as the GL draws it: parts that cannot matter are normalised.
  static DrawState Effective(GLenum mode, GLuint texture, float lineWidth, float blurSigma, bool additive);
  // Whether these vertices, drawn in this state, can go without blending.
  bool CanSkipBlending(const UIVertex* vertices, int vertexCount) const;
  bool operator==(const DrawState& other) const;
  bool operator!=(const DrawState& other) const { return !(*this == other); }
};

struct DrawCommand {
  enum class Kind : uint8_t {
    Run,          // indexCount indices from firstIndex, drawn with `state`
    StencilOn,    // the stencil test on
    StencilOff,   // the stencil test off
    StencilClip,  // the clip rectangle `rect` replaces the last (kept to as a scissor box)
    ScissorOn,    // the scissor test on with box
    ScissorOff,   // the scissor test off
    Custom,       // a caller's own GL drawing (customs[custom])
  };
  Kind kind = Kind::Run;
  DrawState state;
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  int box[4] = {0, 0, 0, 0};
  // A clip's two opposite corners (NDC): x0, y0, x1, y1.
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t custom = 0;
  // Primitives merged into a run (for the tests and the figures).
  uint32_t primitives = 0;

  bool operator==(const DrawCommand& other) const;
};

// One primitive or state command as it was added: what a frame changed is
// found by comparing these between two lists.
struct DrawItem {
  uint32_t command = 0;
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

// A caller's own drawing: `key` stands for everything that decides its pixels.
// It draws only inside the GL scissor box in force (a frame drawn again in a
// box draws it again there alone).
struct CustomDraw {
  uint64_t key = 0;
  std::function<void()> draw;
};

class DrawList {
 public:
  // Appends one primitive; its indices count from its own first vertex.
  void Add(const DrawState& state, const UIVertex* vertices, int vertexCount, const uint32_t* indices, int indexCount);
  // Appends `quads` quads (two triangles each, corners in order) and returns
  // their 4 x quads vertices for the caller to fill.
  UIVertex* AddQuads(const DrawState& state, size_t quads);
  // The clip rectangle (NDC, two opposite corners).
  void AddStencilClip(float x0, float y0, float x1, float y1);
  void AddStencilTest(bool on);
  // The scissor test with a box (left, bottom, width, height), or off.
  void AddScissor(bool on, const int box[4]);
  void AddCustom(uint64_t key, std::function<void()> draw);
  // On an empty list, from now until Clear or DropHidden: a primitive that a
  // later opaque rectangle (plain triangles drawn unblended, two triangles of
  // an axis-aligned box) covers in every pixel it could reach, under whatever
  // clip each was drawn with, is marked hidden, for a list to be submitted on
  // a `width` x `height` viewport. Nothing after a caller's own drawing hides
  // what came before it.
  // With `splitRims`, a plain rectangle of one colour (untextured, two
  // triangles of an axis box) that a later opaque rectangle covers in part
  // is drawn as the strips of its rim around the covered part (up to four
  // rectangles cut on pixel edges): the same pixels, whatever was drawn
  // between them (the cover writes over it), the covered part no longer
  // shaded twice. Covers that follow one another edge to edge along a side
  // (a table's rows) count as one; of several such covers the largest is
  // cut out.
  void HideCovered(int width, int height, bool flattenBodies = false, bool splitRims = false);
  // Takes the hidden primitives out of the streams and the runs; the pixels
  // of a submission stay the same. Returns how many were taken out.
  size_t DropHidden();
  // With `flattenBodies`, while hiding: a near-opaque (alpha 0.9 or more)
  // plain rectangle of one colour that lies wholly on one opaque rectangle
  // of one colour, with nothing drawn between them where it reaches, is
  // drawn unblended in the colour the blend gives there (within one level of
  // 8 bits of what the blend unit writes). How many were drawn so since
  // HideCovered.
  size_t Flattened() const { return flattened_; }
  // Rectangles the last DropHidden drew as their rims.
  size_t Rimmed() const { return rimmed_; }

  // Once collected, for a `width` x `height` viewport: each primitive joins
  // the earliest earlier run of its state past which nothing drawn reaches
  // a pixel it could touch, with no state command or caller's drawing
  // between. Disjoint primitives draw the same pixels in any order, so the
  // picture stays, in fewer draws. Returns how many runs that saved.
  size_t Regroup(int width, int height);

  void Clear();
  bool Empty() const { return commands.empty(); }
  bool operator==(const DrawList& other) const;
  bool operator!=(const DrawList& other) const { return !(*this == other); }
  // Indexed draws a submission issues (one per run).
  int DrawCalls() const;
  // The boxes (window pixels: left, bottom, width, height, on a `width` x
  // `height` window) outside which this list puts the same pixels as
  // `previous`: one per stretch of items that changed, joined where one box
  // costs less (changed_boxes::Join); without `apart`, one box from the
  // first change to the last. False when that cannot be told from the
  // geometry: a changed state command (stencil, clip, scissor), a caller's
  // own drawing that came, went or changed its key, or no geometry that
  // differs. An unchanged one counts as unchanged: it keeps to the scissor
  // box in force.
  bool ChangedBoxes(const DrawList& previous, int width, int height, PixelBoxes& boxes, bool apart = true) const;
  // For a submission that touches only `box` (window pixels as above): the
  // indices of the runs that may reach a pixel inside it, each whole, and
  // per command its first index and count in them (0 for a run left out).
  // False (nothing filled) when a primitive's reach cannot be told.
  bool CullTo(const int box[4], int width, int height, CulledIndices& out) const;
  // Widens left..top (NDC) to take in `item`'s vertices; false when one is
  // not finite (its reach cannot be told).
  bool Extent(const DrawItem& item, float& left, float& bottom, float& right, float& top) const;

  std::vector<UIVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<DrawCommand> commands;
  std::vector<CustomDraw> customs;
  std::vector<DrawItem> items;

 private:
  void Record(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndex, uint32_t indexCount);
  bool SameItem(const DrawItem& mine, const DrawList& other, const DrawItem& theirs) const;
  // What a changed stretch's primitives reach: NDC bounds and the widest
  // line's width.
  struct StretchReach {
    float left = INFINITY;
    float right = -INFINITY;
    float bottom = INFINITY;
    float top = -INFINITY;
    float margin = 0.0f;
  };
  // Widens `reach` by the items collected `from` up to `to`; false when one
  // is not a primitive of a run or its reach cannot be told.
  bool CoverItems(size_t from, size_t to, StretchReach& reach) const;
  // Adds the window pixels the stretch of this list's collected items
  // [i0, i1) and `previous`'s [j0, j1) may change to `boxes`; false when
  // that cannot be told.
  bool StretchBox(const DrawList& previous, size_t i0, size_t i1, size_t j0, size_t j1, int width, int height,
                  PixelBoxes& boxes) const;
  // Past a change at (i, j): the nearest pair of equal items (the fewest
  // skipped in both lists, at most 64 in all), as the items to skip; false
  // when there is none that near.
  bool NearestEqualPair(const DrawList& previous, size_t i, size_t j, size_t mineEnd, size_t theirsEnd,
                        size_t& skipMine, size_t& skipTheirs) const;
  // False once a primitive's indices reach outside its own vertices: its
  // pixels then depend on another's, and no box can be told.
  bool selfContained_ = true;
  // After Regroup: the k-th item as collected is items[collected_[k]]
  // (empty: in the order collected). Two frames are compared as collected.
  std::vector<uint32_t> collected_;
  const DrawItem& Collected(size_t k) const { return collected_.empty() ? items[k] : items[collected_[k]]; }
  // Extends the last run by `indexCount` indices from `first`, or starts one.
  void Extend(const DrawState& state, uint32_t first, uint32_t indexCount, uint32_t primitives);
  // The state commands last recorded, to drop repeats; unknown after a
  // custom draw, which may have changed them.
  bool stencilKnown_ = true;
  bool scissorKnown_ = true;
  bool stencilOn_ = false;
  bool scissorOn_ = false;
  int scissorBox_[4] = {0, 0, 0, 0};
  // Index of the last clip while nothing since has changed what it keeps
  // drawing to (the scissor it is cut to, a custom draw).
  int64_t lastClip_ = -1;

  // What HideCovered keeps while a list is collected.
  struct Reach {
    uint32_t item = 0;
    // The box drawing was kept to when it was added (window pixels: left,
    // bottom, right, top, exclusive), then cut to its geometry's reach.
    int box[4] = {0, 0, 0, 0};
    bool measured = false;
    // False when its reach cannot be told.
    bool known = true;
    // An opaque rectangle of one colour: the pixels `cover` (as HideUnder
    // takes it) hold `colour` as written.
    bool flat = false;
    int cover[4] = {0, 0, 0, 0};
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // A plain rectangle of one colour, which may be drawn as its rim.
    bool plain = false;
    // Its entry in cuts_, or -1.
    int32_t cut = -1;
  };
  // A plain rectangle's part that later covers write over: `box` (as
  // HideUnder takes boxes) inside `reach`, the pixels the rectangle could
  // touch. `run` is the box the latest covers make together, which grows
  // while the next one continues it and becomes `box` once larger.
  struct Cut {
    uint32_t item = 0;
    int box[4] = {0, 0, 0, 0};
    int run[4] = {0, 0, 0, 0};
    int reach[4] = {0, 0, 0, 0};
  };
  // Cuts `cover` out of a plain rectangle when that leaves it less to shade.
  void CutOut(Reach& reach, const int cover[4]);
  // The clip in force as window pixels (left, bottom, right, top, exclusive).
  void ClipPixels(int box[4]) const;
  // The colour under every pixel of `outer` (as HideUnder takes boxes) when
  // one flat rectangle holds them all and nothing drawn since reaches them.
  bool FlatUnder(const int outer[4], float colour[4]);
  // Cuts a reach's box to the pixels its primitive's geometry could touch;
  // false when that cannot be told (it is then never hidden).
  bool Measure(Reach& reach) const;
  // Marks every earlier primitive inside the pixels `cover` (left, bottom,
  // right, top, exclusive) as hidden.
  void HideUnder(const int cover[4]);
  // Opens the last item to be hidden by what comes later.
  void NoteRun(bool selfContained);
  bool hiding_ = false;
  bool flatten_ = false;
  bool splitRims_ = false;
  int hideWidth_ = 1;
  int hideHeight_ = 1;
  // The clip in force while collecting, as a submission will apply it.
  ClipState hideClip_;
  // Primitives that may still be hidden, in drawing order.
  std::vector<Reach> open_;
  // Per item: marked hidden.
  std::vector<bool> hidden_;
  size_t hiddenCount_ = 0;
  size_t flattened_ = 0;
  std::vector<Cut> cuts_;
  size_t rimmed_ = 0;
  // The streams as they were while a rim makes them longer.
  std::vector<UIVertex> spareVertices_;
  std::vector<uint32_t> spareIndices_;
};
