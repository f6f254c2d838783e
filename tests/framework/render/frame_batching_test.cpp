// A frame's primitives collected into one stream: the stream is the
// primitives one after another, one run per stretch of equal state, and it
// draws the very pixels the primitives draw one by one. A frame that
// collects what the last one did is not drawn again unless its picture was
// lost (expose, resize) or a primitive changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/core_sdl.h"
#include "framework/render/draw_list.h"
#include "framework/render/rend.h"
#include "platform/gl_present.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/gl_window_systems.h"

namespace {

constexpr int kSize = 120;

const GLColor kRed(1, 0, 0, 1);
const GLColor kGreen(0, 1, 0, 0.5f);
const GLColor kBlue(0, 0, 1, 1);
const GLColor kWhite(1, 1, 1, 1);

std::vector<uint8_t> Checker(int w, int h) {
  std::vector<uint8_t> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = (x + y) % 2 ? 255 : 40;
      px.insert(px.end(), {v, static_cast<uint8_t>(255 - v), 128, 255});
    }
  return px;
}

// Bytes of two pictures that differ by more than the rasteriser's rounding.
// Without a depth or stencil buffer llvmpipe draws some tiles on an 8-bit
// path and others in floating point, which it picks by what a tile holds and
// how the draws reach it: a blend that falls between two levels may round up
// on one and down on the other. Anything drawn otherwise differs by far more.
size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) differing += std::abs(int{a[i]} - int{b[i]}) > 1;
  return differing;
}

// The frame's windows: one opaque layer over the whole screen.
bool OneWindowLayer(std::vector<CompositeLayer>& layers) {
  layers.clear();
  CompositeLayer layer;
  layer.id = 1;
  layer.screen = {-1.0, 1.0, 1.0, -1.0};
  layer.occludes = true;
  layers.push_back(layer);
  return true;
}

class FrameBatchingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rend.viewportWidth = kSize;
    rend.viewportHeight = kSize;
    ASSERT_TRUE(rend.modern->Setup());
    a = test::GLTestWindow::MakeTexture(Checker(4, 4), 4, 4);
    b = test::GLTestWindow::MakeTexture(Checker(8, 2), 8, 2);
  }
  void TearDown() override {
    const GLuint textures[2] = {a, b};
    glDeleteTextures(2, textures);
    rend.modern->Release();
  }

  // Frames presented to the test window through `sdl` (the test clears its
  // window before it ends).
  void PresentTo(CoreSDL& sdl) {
    sdl.window = window.window();
    sdl.width = kSize;
    sdl.height = kSize;
    RendServices services;
    services.sdl = &sdl;
    rend.Attach(services);
  }

  // A frame like the interface's: rectangles, glyph runs of two atlases,
  // lines, a blurred and an additive quad, and clips.
  std::vector<std::function<void(Rend&)>> Primitives() const {
    const GLuint ta = a;
    const GLuint tb = b;
    std::vector<std::function<void(Rend&)>> list;
    list.push_back([](Rend& r) { r.FillRect(-0.9f, 0.9f, 0.9f, -0.9f, &kRed); });
    list.push_back([](Rend& r) { r.FillRect(-0.5f, 0.5f, 0.2f, -0.2f, &kGreen); });
    list.push_back([ta](Rend& r) {
      r.DrawGlyphQuads(ta, {{-0.8f, 0.8f, -0.6f, 0.6f, 0, 0, 1, 1}, {-0.55f, 0.8f, -0.35f, 0.6f, 0, 0, 0.5f, 0.5f}},
                       &kWhite);
    });
    list.push_back([ta](Rend& r) { r.DrawGlyphQuads(ta, {{-0.3f, 0.8f, -0.1f, 0.6f, 0, 0, 1, 1}}, &kBlue); });
    list.push_back([tb](Rend& r) { r.DrawGlyphQuads(tb, {{0.0f, 0.8f, 0.4f, 0.6f, 0, 0, 1, 1}}, &kWhite); });
    list.push_back([](Rend& r) { r.DrawLine(-0.9f, -0.5f, 0.9f, -0.4f, &kBlue, 1.0f); });
    list.push_back([](Rend& r) { r.DrawLine(-0.9f, -0.6f, 0.9f, -0.7f, &kWhite, 1.0f); });
    list.push_back([](Rend& r) { r.DrawLine(-0.9f, -0.8f, 0.9f, -0.8f, &kWhite, 3.0f); });
    list.push_back(
        [ta](Rend& r) { r.DrawTexturedQuad(ta, 0.3f, 0.3f, 0.8f, -0.2f, 0, 0, 1, 1, &kWhite, 1.5f, false); });
    list.push_back(
        [tb](Rend& r) { r.DrawTexturedQuad(tb, 0.3f, -0.25f, 0.8f, -0.5f, 0, 0, 1, 1, &kGreen, 0.0f, true); });
    list.push_back([](Rend& r) {
      r.SetStencilTest(true);
      r.SetStencilClip(-0.2f, 0.2f, 0.2f, -0.2f);
    });
    list.push_back([](Rend& r) { r.FillRect(-0.9f, 0.9f, 0.9f, -0.9f, &kBlue); });
    list.push_back([](Rend& r) { r.SetStencilTest(false); });
    list.push_back([](Rend& r) { r.FillTriangles({{0.5f, 0.9f}, {0.9f, 0.9f}, {0.7f, 0.5f}}, &kWhite); });
    return list;
  }

  // `draw` collected (covered layers left out or not) and submitted on a
  // cleared window: the pixels.
  std::vector<uint8_t> CollectedPixels(const std::function<void(Rend&)>& draw, bool hideCovered) {
    rend.hideCovered = hideCovered;
    rend.StartCollecting();
    draw(rend);
    rend.StopCollecting();
    window.Clear(0.1f, 0.2f, 0.3f, 1.0f);
    rend.SubmitCollected();
    return window.ReadAll();
  }

  test::GLTestWindow window{kSize, kSize};
  Rend rend;
  GLuint a = 0;
  GLuint b = 0;
};

TEST_F(FrameBatchingTest, TheStreamIsThePrimitivesInOrderWithOneRunPerStretchOfEqualState) {
  const auto primitives = Primitives();
  // Each primitive alone: its own vertices, indices and state, collected with
  // the stencil test as the primitives before it left it (primitive 10 turns
  // it on, 12 off).
  std::vector<DrawList> alone;
  for (size_t i = 0; i < primitives.size(); ++i) {
    const bool stencilBefore = i > 10 && i <= 12;
    rend.StartCollecting();
    rend.SetStencilTest(stencilBefore);
    const size_t skip = rend.Collected().commands.size();
    primitives[i](rend);
    rend.StopCollecting();
    DrawList one = rend.Collected();
    one.commands.erase(one.commands.begin(), one.commands.begin() + static_cast<std::ptrdiff_t>(skip));
    alone.push_back(one);
  }
  rend.StartCollecting();
  for (const auto& draw : primitives) draw(rend);
  rend.StopCollecting();
  const DrawList& frame = rend.Collected();

  std::vector<UIVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<DrawCommand> expected;
  for (const DrawList& one : alone) {
    const auto base = static_cast<uint32_t>(vertices.size());
    const auto first = static_cast<uint32_t>(indices.size());
    vertices.insert(vertices.end(), one.vertices.begin(), one.vertices.end());
    for (uint32_t i : one.indices) indices.push_back(base + i);
    for (DrawCommand command : one.commands) {
      command.firstIndex += first;
      // Consecutive runs of equal state are one run.
      if (command.kind == DrawCommand::Kind::Run && !expected.empty() &&
          expected.back().kind == DrawCommand::Kind::Run && expected.back().state == command.state) {
        expected.back().indexCount += command.indexCount;
        continue;
      }
      expected.push_back(command);
    }
  }
  ASSERT_EQ(frame.vertices.size(), vertices.size());
  EXPECT_EQ(std::memcmp(frame.vertices.data(), vertices.data(), vertices.size() * sizeof(UIVertex)), 0);
  EXPECT_EQ(frame.indices, indices);
  ASSERT_EQ(frame.commands.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(frame.commands[i] == expected[i]) << "command " << i;

  // The stretches that share a state, counted from the table above.
  std::vector<DrawCommand::Kind> kinds;
  for (const DrawCommand& c : frame.commands) kinds.push_back(c.kind);
  using K = DrawCommand::Kind;
  const std::vector<K> want = {K::Run, K::Run,       K::Run,         K::Run, K::Run,        K::Run, K::Run,
                               K::Run, K::StencilOn, K::StencilClip, K::Run, K::StencilOff, K::Run};
  EXPECT_EQ(kinds, want);
  EXPECT_TRUE(frame.commands[0].state.opaque) << "the red rectangle (alpha 1) goes unblended";
  EXPECT_FALSE(frame.commands[1].state.opaque) << "the green one (alpha 0.5) blends";
  EXPECT_EQ(frame.commands[2].primitives, 2u) << "two glyph runs of one atlas, one run";
  EXPECT_EQ(frame.commands[2].state.texture, a);
  EXPECT_EQ(frame.commands[4].primitives, 2u) << "two one-pixel lines, one run";
  EXPECT_EQ(frame.commands[5].state.lineWidth, 3.0f);
  EXPECT_EQ(frame.DrawCalls(), 10) << "14 primitives in 10 runs; a clip draws nothing";
}

TEST_F(FrameBatchingTest, TheBatchedFrameDrawsThePixelsOfThePrimitivesOneByOne) {
  const auto primitives = Primitives();
  window.Clear();
  for (const auto& draw : primitives) draw(rend);
  const std::vector<uint8_t> oneByOne = window.ReadAll();

  window.Clear();
  rend.modern->drawCalls = 0;
  rend.StartCollecting();
  for (const auto& draw : primitives) draw(rend);
  rend.StopCollecting();
  EXPECT_EQ(rend.modern->drawCalls, 0) << "nothing reaches the GL while a frame is collected";
  EXPECT_EQ(rend.SubmitCollected(), rend.Collected().DrawCalls());
  const std::vector<uint8_t> batched = window.ReadAll();
  EXPECT_EQ(Differing(batched, oneByOne), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The frame with a window whose content the test sets: no SDL host, so the
// frame ends with glFinish and the back buffer keeps what was drawn.
TEST_F(FrameBatchingTest, AnUnchangedFrameSubmitsNothingAndALostOrChangedPictureRedraws) {
  GLColor colour = kRed;
  int customKey = 1;
  int customRuns = 0;
  rend.hooks.drawLayer = [&](int, double, double) {
    rend.FillRect(-0.5f, 0.5f, 0.5f, -0.5f, &colour);
    rend.DrawCustom(static_cast<uint64_t>(customKey), [&] { ++customRuns; });
  };
  rend.hooks.compositeLayers = OneWindowLayer;
  struct Step {
    std::string what;
    std::function<void()> before;
    bool drawn;
  } steps[] = {
      {"the first frame", [] {}, true},
      {"nothing changed", [] {}, false},
      {"nothing changed again", [] {}, false},
      {"a primitive's colour changed", [&] { colour = kBlue; }, true},
      {"unchanged after the change", [] {}, false},
      {"the window was exposed", [&] { rend.Invalidate(); }, true},
      {"unchanged after the expose", [] {}, false},
      {"the window was resized", [&] { rend.Resize(kSize, kSize); }, true},
      {"a primitive drawn outside the frame", [&] { rend.FillRect(0.9f, 0.9f, 1.0f, 0.8f, &kWhite); }, true},
      {"a custom drawing's picture changed", [&] { ++customKey; }, true},
      {"unchanged at last", [] {}, false},
  };
  for (const Step& step : steps) {
    step.before();
    const uint64_t drawn = rend.framesDrawn;
    const int runsBefore = customRuns;
    rend.RenderFrame();
    EXPECT_EQ(rend.frameSubmitted, step.drawn) << step.what;
    EXPECT_EQ(rend.framesDrawn - drawn, step.drawn ? 1u : 0u) << step.what;
    EXPECT_EQ(customRuns - runsBefore, step.drawn ? 1 : 0) << step.what;
    if (step.drawn) {
      EXPECT_EQ(rend.frameDrawCalls, 1) << step.what;
    } else {
      EXPECT_EQ(rend.frameDrawCalls, 0) << step.what << ": nothing submitted";
    }
    // What the screen holds is the last drawn frame either way.
    const test::Rgba centre = window.Pixel(kSize / 2, kSize / 2);
    EXPECT_EQ(centre.r, colour.r > 0.5f ? 255 : 0) << step.what;
    EXPECT_EQ(centre.b, colour.b > 0.5f ? 255 : 0) << step.what;
  }
}

// A caller's own drawing as the map preview does it: its own pixels (a
// yellow box partly over the label) put only inside the scissor box in force.
void PaintInScissor() {
  int left = kSize * 6 / 10;
  int bottom = kSize * 45 / 100;
  int right = kSize * 8 / 10;
  int top = kSize * 58 / 100;
  GLint box[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  const bool on = glIsEnabled(GL_SCISSOR_TEST);
  if (on) {
    left = std::max(left, box[0]);
    bottom = std::max(bottom, box[1]);
    right = std::min(right, box[0] + box[2]);
    top = std::min(top, box[1] + box[3]);
  }
  if (right > left && top > bottom) {
    glScissor(left, bottom, right - left, top - bottom);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glScissor(box[0], box[1], box[2], box[3]);
  if (!on) glDisable(GL_SCISSOR_TEST);
}

// A frame that differs from the one on screen in one small box is drawn in
// that box only, and the screen then holds exactly what a whole frame draws;
// a change that a box cannot bound (a clip, a custom drawing that came, went
// or changed, most of the window) or a lost picture draws the whole frame. A
// custom drawing that stayed the same is drawn again in the box alone.
TEST_F(FrameBatchingTest, AFrameChangedInASmallBoxIsDrawnThereWithTheWholeFramesPixels) {
  CoreSDL sdl;
  PresentTo(sdl);
  struct Scene {
    float label = 0.0f;  // the label's glyph column (a figure that changes)
    bool caret = false;  // a small rectangle that comes and goes
    float clip = 0.2f;   // the stencil clip's half size
    int custom = 1;      // a custom drawing's key
    float cover = 0.0f;  // a blended rectangle from the left edge to here
  } scene;
  const GLuint ta = a;
  rend.hooks.drawLayer = [&](int, double, double) {
    rend.FillRect(-1.0f, 1.0f, 1.0f, -1.0f, &kRed);
    rend.FillRect(-0.5f, 0.5f, 0.6f, -0.6f, &kGreen);
    rend.DrawGlyphQuads(ta, {{0.1f, 0.3f, 0.3f, 0.1f, scene.label, 0, scene.label + 0.25f, 1}}, &kWhite);
    if (scene.caret) rend.FillRect(0.32f, 0.3f, 0.34f, 0.1f, &kBlue);
    rend.DrawLine(-0.9f, 0.2f, 0.9f, 0.25f, &kBlue, 2.0f);
    rend.SetStencilTest(true);
    rend.SetStencilClip(-scene.clip, -0.3f, scene.clip, -0.7f);
    rend.FillRect(-1.0f, 1.0f, 1.0f, -1.0f, &kGreen);
    rend.SetStencilTest(false);
    if (scene.custom > 1) rend.DrawCustom(static_cast<uint64_t>(scene.custom), PaintInScissor);
    if (scene.cover > -1.0f) rend.FillRect(-1.0f, 0.95f, scene.cover, -0.95f, &kGreen);
  };
  rend.hooks.compositeLayers = OneWindowLayer;
  scene.cover = -1.0f;
  rend.RenderFrame();
  rend.RenderFrame();
  if (!sdl.CanPresentBox()) {
    sdl.window = nullptr;
    GTEST_SKIP() << "the window system cannot show a box of the back buffer";
  }
  struct Step {
    std::string what;
    std::function<void()> change;
    bool partial;
  } steps[] = {
      {"the label's figure changed", [&] { scene.label = 0.5f; }, true},
      {"a caret appeared", [&] { scene.caret = true; }, true},
      {"the caret went", [&] { scene.caret = false; }, true},
      {"the clip moved", [&] { scene.clip = 0.3f; }, false},
      {"the label changed again", [&] { scene.label = 0.25f; }, true},
      {"a custom drawing came", [&] { scene.custom = 2; }, false},
      {"the label changed under the unchanged custom drawing", [&] { scene.label = 0.5f; }, true},
      {"a caret appeared beside the unchanged custom drawing", [&] { scene.caret = true; }, true},
      {"the custom drawing's picture changed", [&] { scene.custom = 3; }, false},
      {"the custom drawing went", [&] { scene.custom = 1; }, false},
      {"a cover over most of the window", [&] { scene.cover = 0.5f; }, false},
      {"the cover went", [&] { scene.cover = -1.0f; }, false},
      {"the window was exposed", [&] { rend.Invalidate(); }, false},
  };
  for (const Step& step : steps) {
    step.change();
    const uint64_t partialBefore = rend.framesPartial;
    rend.RenderFrame();
    ASSERT_TRUE(rend.frameSubmitted) << step.what;
    EXPECT_EQ(rend.framesPartial - partialBefore, step.partial ? 1u : 0u) << step.what;
    if (step.partial) {
      EXPECT_GT(rend.lastBox[2], 0) << step.what;
      EXPECT_LT(rend.lastBox[2] * rend.lastBox[3], kSize * kSize / 2) << step.what;
    }
    const std::vector<uint8_t> drawn = window.ReadAll();
    // The same frame drawn whole.
    rend.Invalidate();
    rend.RenderFrame();
    const std::vector<uint8_t> whole = window.ReadAll();
    EXPECT_EQ(Differing(drawn, whole), 0u) << step.what;
  }
  sdl.window = nullptr;
}

// SDL told to give an EGL context on X11, before the window is made.
struct ForcedEgl {
  test::ScopedGlWindowSystem system{test::kEglOnX11};
};

class FrameOnEglTest : private ForcedEgl, public FrameBatchingTest {};

// An EGL context cannot show a box of the back buffer, and a swap leaves the
// back buffer undefined: every frame, even one changed in a small box only,
// is drawn whole and swapped.
TEST_F(FrameOnEglTest, EveryFrameIsDrawnWholeWhereNoBoxCanBeShown) {
  ASSERT_EQ(platform::CurrentGlWindowSystem(), platform::GlWindowSystem::Egl);
  CoreSDL sdl;
  PresentTo(sdl);
  float label = 0.0f;
  const GLuint ta = a;
  rend.hooks.drawLayer = [&](int, double, double) {
    rend.FillRect(-1.0f, 1.0f, 1.0f, -1.0f, &kRed);
    rend.DrawGlyphQuads(ta, {{0.1f, 0.3f, 0.3f, 0.1f, label, 0, label + 0.25f, 1}}, &kWhite);
  };
  rend.hooks.compositeLayers = OneWindowLayer;
  rend.RenderFrame();
  rend.RenderFrame();
  EXPECT_FALSE(sdl.CanPresentBox());
  // The label's figure changes: a box the size of a glyph.
  for (const float column : {0.5f, 0.25f, 0.5f}) {
    label = column;
    rend.RenderFrame();
    EXPECT_TRUE(rend.frameSubmitted) << column;
  }
  EXPECT_EQ(rend.framesPartial, 0u);
  sdl.window = nullptr;
}

// A blinking caret costs one frame a change: the frame asked for is the one
// that flips it, however long the drawing took to reach the caret (a page is
// drawn before its field, in more time in one frame than in the next) and
// whatever the clock's fraction of a millisecond, and that frame is drawn in
// the caret's box alone. The turns wake as the main loop's do: at the moment
// asked for, rounded up to a millisecond.
TEST_F(FrameBatchingTest, ABlinkAsksForTheOneFrameThatFlipsItDrawnInTheCaretsBox) {
  CoreSDL sdl;
  PresentTo(sdl);
  constexpr int64_t kMs = 1'000'000;
  int64_t now = 10'000 * kMs + 123'456;
  rend.redraw.SetClock([&] { return now; });
  bool shown = false;
  int drawn = 0;
  rend.hooks.drawLayer = [&](int, double, double) {
    rend.FillRect(-1.0f, 1.0f, 1.0f, -1.0f, &kRed);
    now += ++drawn % 2 ? 3 * kMs + 250'000 : kMs / 2;
    shown = rend.redraw.Blink(500 * kMs);
    if (shown) rend.FillRect(0.32f, 0.3f, 0.34f, 0.1f, &kBlue);
  };
  rend.hooks.compositeLayers = OneWindowLayer;
  rend.RenderFrame();
  rend.RenderFrame();
  const bool boxes = sdl.CanPresentBox();
  for (int blink = 0; blink < 6; ++blink) {
    const bool before = shown;
    int collected = 0;
    for (int turn = 0; turn < 5 && shown == before; ++turn) {
      const int64_t until = std::min(rend.redraw.Next(), rend.redraw.RecheckAt());
      now = std::max(now, (until + kMs - 1) / kMs * kMs);
      if (!rend.FrameDue()) continue;
      ++collected;
      rend.RenderFrame();
    }
    EXPECT_NE(shown, before) << "blink " << blink;
    EXPECT_EQ(collected, 1) << "blink " << blink << ": frames collected for one change";
    EXPECT_TRUE(rend.frameSubmitted) << "blink " << blink;
    if (boxes) {
      EXPECT_LT(rend.lastBox[2] * rend.lastBox[3], kSize * kSize / 20) << "blink " << blink << ": the caret's box";
    }
  }
  sdl.window = nullptr;
}

// The main loop collects a frame only when it is due: the picture was lost,
// something asked for it, or an animation drawn in the last frame reached its
// moment. A frame that asked for nothing leaves the next one undue until the
// recheck. The schedule reads the test's clock: a frame every 10 ms unless a
// step moves it on.
TEST_F(FrameBatchingTest, AFrameIsCollectedOnlyWhenSomethingAskedForIt) {
  constexpr int64_t kMs = 1'000'000;
  int64_t now = 5'000 * kMs;
  rend.redraw.SetClock([&] { return now; });
  double blinkMs = -1.0;
  int collected = 0;
  rend.hooks.drawLayer = [&](int, double, double) {
    ++collected;
    rend.FillRect(-0.5f, 0.5f, 0.5f, -0.5f, &kRed);
    if (blinkMs >= 0.0) rend.RedrawInMs(blinkMs);
  };
  rend.hooks.compositeLayers = OneWindowLayer;
  auto later = [&](int64_t ms) { return [&now, ms] { now += ms * kMs; }; };
  struct Step {
    std::string what;
    std::function<void()> before;
    bool due;
  } steps[] = {
      {"the first frame", [] {}, true},
      {"nothing asked", [] {}, false},
      {"an event asked", [&] { rend.RequestFrame(); }, true},
      {"nothing asked after it", [] {}, false},
      {"nothing asked just before the recheck", later(RedrawSchedule::kRecheckNs / kMs - 30), false},
      {"the recheck's moment", later(20), true},
      {"nothing asked after the recheck", [] {}, false},
      {"the picture was lost", [&] { rend.Invalidate(); }, true},
      {"an animation of every frame starts",
       [&] {
         blinkMs = 0.0;
         rend.RequestFrame();
       },
       true},
      {"it animates", [] {}, true},
      {"a blink 500 ms ahead", [&] { blinkMs = 500.0; }, true},
      {"before the blink's turn", later(480), false},
      {"the blink's turn", later(10), true},
      {"the next blink not yet", later(100), false},
  };
  for (const Step& step : steps) {
    now += 10 * kMs;
    step.before();
    EXPECT_EQ(rend.FrameDue(), step.due) << step.what;
    const int before = collected;
    const uint64_t skipped = rend.framesSkipped;
    if (rend.FrameDue()) {
      rend.RenderFrame();
    } else {
      rend.SkipFrame();
      EXPECT_FALSE(rend.frameSubmitted) << step.what;
      EXPECT_EQ(rend.frameDrawCalls, 0) << step.what;
    }
    EXPECT_EQ(collected - before, step.due ? 1 : 0) << step.what << ": the windows were asked to draw";
    EXPECT_EQ(rend.framesSkipped - skipped, step.due ? 0u : 1u) << step.what;
    // The screen keeps the last frame drawn.
    EXPECT_EQ(window.Pixel(kSize / 2, kSize / 2).r, 255) << step.what;
  }
}

// Plain triangles whose every vertex has alpha 1 go in runs of their own,
// drawn with blending off; everything else blends. The GL's blend equation is
// set to MIN here so that a blended draw shows: over blue, red blended gives
// black, red unblended stays red.
TEST_F(FrameBatchingTest, AnOpaqueRunIsDrawnWithBlendingOffAndTheRestBlended) {
  const GLColor halfRed(1, 0, 0, 0.5f);
  const GLuint ta = a;
  struct Row {
    std::string what;
    std::function<void(Rend&)> draw;
    bool opaque;
  } rows[] = {
      {"a rectangle of alpha 1", [](Rend& r) { r.FillRect(-1, 1, 1, -1, &kRed); }, true},
      {"triangles of alpha 1",
       [](Rend& r) {
         r.FillTriangles({{-1, -1}, {3, -1}, {-1, 3}}, &kRed);
       },
       true},
      {"a rectangle of alpha 0.5", [&](Rend& r) { r.FillRect(-1, 1, 1, -1, &halfRed); }, false},
      {"a textured quad of alpha 1",
       [ta](Rend& r) { r.DrawTexturedQuad(ta, -1, 1, 1, -1, 0, 0, 1, 1, &kRed, 0, false); }, false},
      {"a line of alpha 1", [](Rend& r) { r.DrawLine(-1, 0, 1, 0, &kRed, 200.0f); }, false},
      {"a rectangle of alpha 1 in wireframe",
       [](Rend& r) {
         r.wireframe = true;
         r.FillRect(-1, 1, 1, -1, &kRed);
         r.wireframe = false;
       },
       false},
  };
  // The translucent rectangle must stay under the ones that cover it.
  rend.hideCovered = false;
  for (const Row& row : rows) {
    rend.StartCollecting();
    // A translucent rectangle first: an opaque run starts a run of its own.
    rend.FillRect(-1, 1, -0.9f, 0.9f, &halfRed);
    row.draw(rend);
    rend.StopCollecting();
    const DrawList& list = rend.Collected();
    if (row.opaque) {
      ASSERT_EQ(list.commands.size(), 2u) << row.what << ": a run of its own";
    }
    EXPECT_EQ(list.commands.back().state.opaque, row.opaque) << row.what;
    if (row.what.find("wireframe") != std::string::npos) continue;
    window.Clear(0, 0, 1, 1);
    glBlendEquation(GL_MIN);
    rend.SubmitCollected();
    glBlendEquation(GL_FUNC_ADD);
    const test::Rgba centre = window.Pixel(kSize / 2, kSize / 2 + 2);
    EXPECT_EQ(centre.r, row.opaque ? 255 : 0) << row.what;
    EXPECT_EQ(centre.b, 0) << row.what;
  }
  EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "blending is on again after the frame";
}

// A clip over the whole window lets everything through: the same pixels as
// no clip. A custom drawing runs with the clip as the GL scissor box.
TEST_F(FrameBatchingTest, AClipOverTheWholeWindowDrawsTheSameAndACustomDrawingSeesTheClip) {
  struct Scene {
    float clip;    // the clip's half size (above 1: beyond the whole window)
    bool scissor;  // the list's own scissor is on at the clip
  } scenes[] = {{1.01f, false}, {0.5f, false}, {1.01f, true}, {0.5f, true}};
  for (const Scene& scene : scenes) {
    const std::string what = "clip " + std::to_string(scene.clip) + (scene.scissor ? " under a scissor" : "");
    const int box[4] = {10, 10, 100, 100};
    GLint seen[4] = {0, 0, 0, 0};
    bool seenOn = false;
    auto draw = [&](bool clipped) {
      rend.FillRect(-1.0f, 1.0f, 1.0f, -1.0f, &kRed);
      if (scene.scissor) rend.SetScissor(true, box);
      if (clipped) {
        rend.SetStencilTest(true);
        rend.SetStencilClip(-scene.clip, scene.clip, scene.clip, -scene.clip);
      }
      rend.FillRect(-0.9f, 0.9f, 0.9f, -0.9f, &kGreen);
      rend.DrawCustom(1, [&] {
        seenOn = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
        glGetIntegerv(GL_SCISSOR_BOX, seen);
      });
      rend.SetStencilTest(false);
      rend.SetStencilTest(clipped);
      rend.FillRect(-0.2f, 0.2f, 0.2f, -0.2f, &kBlue);
      rend.SetStencilTest(false);
      if (scene.scissor) rend.SetScissor(false, box);
    };
    rend.StartCollecting();
    draw(true);
    rend.StopCollecting();
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(rend.SubmitCollected(), rend.Collected().DrawCalls()) << what;
    const std::vector<uint8_t> withClip = window.ReadAll();
    // The clip (30..89 for half size 0.5, the window beyond 1) cut to the scissor.
    const int lo = scene.clip > 1.0f ? 0 : 30;
    const int hi = scene.clip > 1.0f ? kSize : 90;
    const int left = scene.scissor ? std::max(lo, box[0]) : lo;
    const int right = scene.scissor ? std::min(hi, box[0] + box[2]) : hi;
    EXPECT_TRUE(seenOn) << what;
    EXPECT_EQ(seen[0], left) << what;
    EXPECT_EQ(seen[1], left) << what;
    EXPECT_EQ(seen[2], right - left) << what;
    EXPECT_EQ(seen[3], right - left) << what;
    if (scene.clip > 1.0f) {
      rend.StartCollecting();
      draw(false);
      rend.StopCollecting();
      glClear(GL_COLOR_BUFFER_BIT);
      rend.SubmitCollected();
      const std::vector<uint8_t> noClip = window.ReadAll();
      EXPECT_EQ(Differing(noClip, withClip), 0u) << what;
    }
    // The green fill reaches where the clip lets it, the blue one is inside every clip.
    const test::Rgba outsideSmallClip = window.Pixel(100, 60);
    EXPECT_EQ(outsideSmallClip.g > 0, scene.clip > 1.0f) << what;
    EXPECT_EQ(window.Pixel(kSize / 2, kSize / 2).b, 255) << what;
  }
}

// A custom drawing that draws through the interface itself (a curve, a
// debug label) uses the buffers the frame was uploaded to; what the frame
// draws after it is still its own: the same pixels as drawn one by one.
TEST_F(FrameBatchingTest, PrimitivesAfterACustomDrawingThatDrawsThroughTheInterfaceKeepTheirPixels) {
  auto draw = [this] {
    rend.FillRect(-1.0f, 1.0f, 0.0f, -1.0f, &kRed);
    rend.DrawCustom(1, [this] {
      if (!rend.BeginPass()) return;
      rend.FillRect(-0.2f, 0.2f, 0.2f, -0.2f, &kBlue);
      rend.DrawLine(-0.9f, -0.8f, 0.9f, -0.8f, &kWhite, 1.0f);
      rend.EndPass();
    });
    rend.FillRect(0.0f, 1.0f, 1.0f, -1.0f, &kWhite);
    rend.DrawGlyphQuads(a, {{0.4f, 0.9f, 0.9f, 0.4f, 0, 0, 1, 1}}, &kWhite);
  };
  window.Clear();
  draw();
  const std::vector<uint8_t> oneByOne = window.ReadAll();

  window.Clear();
  rend.StartCollecting();
  draw();
  rend.StopCollecting();
  rend.SubmitCollected();
  const std::vector<uint8_t> batched = window.ReadAll();
  EXPECT_EQ(Differing(batched, oneByOne), 0u);
  // The right half is the white fill (the glyph's checker aside), the left half red.
  const test::Rgba right = window.Pixel(kSize * 3 / 4, kSize / 4);
  EXPECT_EQ(right.r, 255);
  EXPECT_EQ(right.g, 255);
  EXPECT_EQ(right.b, 255);
  EXPECT_EQ(window.Pixel(kSize / 8, kSize / 2).r, 255);
  EXPECT_EQ(window.Pixel(kSize / 8, kSize / 2).g, 0);
  EXPECT_EQ(window.Pixel(kSize / 2 - 4, kSize / 2).b, 255) << "the custom drawing's own rectangle";
}

// A primitive that a later opaque rectangle covers in every pixel it could
// reach, under whatever clip each is drawn with, is left out of the frame;
// anything partly visible stays. The pictures with and without leaving out
// are the same byte for byte.
TEST_F(FrameBatchingTest, WhatAnOpaqueRectangleCoversIsLeftOutAndThePictureStaysTheSame) {
  const GLColor halfRed(1, 0, 0, 0.5f);
  const GLColor grey(0.3f, 0.6f, 0.2f, 1.0f);
  const GLuint ta = a;
  // One pixel in NDC; the cover spans pixels 30..89 of the 120.
  const float px = 2.0f / kSize;
  const int scissor[4] = {10, 10, 100, 100};
  auto cover = [grey](Rend& r) { r.FillRect(-0.5f, 0.5f, 0.5f, -0.5f, &grey); };
  struct Row {
    std::string what;
    std::function<void(Rend&)> draw;
    size_t hidden;
  } rows[] = {
      {"a body, its text and a border line under an opaque panel",
       [&](Rend& r) {
         r.FillRect(-0.5f, 0.5f, 0.5f, -0.5f, &halfRed);
         r.DrawGlyphQuads(ta, {{-0.4f, 0.4f, -0.2f, 0.2f, 0, 0, 1, 1}}, &kWhite);
         r.DrawLine(-0.3f, 0.0f, 0.3f, 0.0f, &kBlue, 2.0f);
         cover(r);
       },
       3},
      {"a whole-window fill the next one covers",
       [](Rend& r) {
         r.FillRect(-1, 1, 1, -1, &kRed);
         r.FillRect(-1, 1, 1, -1, &kBlue);
       },
       1},
      {"one pixel out on the right",
       [&](Rend& r) {
         r.FillRect(-0.4f, 0.4f, 0.5f + px, -0.4f, &halfRed);
         cover(r);
       },
       0},
      {"a line whose width reaches past the edge",
       [&](Rend& r) {
         r.DrawLine(-0.4f, 0.5f - px, 0.4f, 0.5f - px, &kBlue, 4.0f);
         cover(r);
       },
       0},
      {"edges through pixel centres",
       [&](Rend& r) {
         r.FillRect(-0.5f + px / 2, 0.5f - px / 2, 0.5f - px / 2, -0.5f + px / 2, &halfRed);
         r.FillRect(-0.5f + px / 2, 0.5f - px / 2, 0.5f - px / 2, -0.5f + px / 2, &grey);
       },
       0},
      {"a wide fill kept inside the cover by its clip",
       [&](Rend& r) {
         r.SetStencilTest(true);
         r.SetStencilClip(-0.3f, 0.3f, 0.3f, -0.3f);
         r.FillRect(-0.9f, 0.9f, 0.9f, -0.9f, &halfRed);
         r.SetStencilTest(false);
         cover(r);
       },
       1},
      {"the cover cut smaller by its clip",
       [&](Rend& r) {
         r.FillRect(-0.4f, 0.4f, 0.4f, -0.4f, &halfRed);
         r.SetStencilTest(true);
         r.SetStencilClip(-0.2f, 0.2f, 0.2f, -0.2f);
         cover(r);
         r.SetStencilTest(false);
       },
       0},
      {"a whole-window cover under a scissor",
       [&](Rend& r) {
         r.FillRect(-0.5f, 0.5f, 0.5f, -0.5f, &halfRed);
         r.FillRect(-0.9f, 0.9f, 0.9f, -0.9f, &kGreen);
         r.SetScissor(true, scissor);
         r.FillRect(-1, 1, 1, -1, &grey);
         r.SetScissor(false, scissor);
       },
       1},
      {"a caller's own drawing between",
       [&](Rend& r) {
         r.FillRect(-0.4f, 0.4f, 0.4f, -0.4f, &halfRed);
         r.DrawCustom(9, [] {});
         cover(r);
       },
       0},
      {"translucent, textured and slanted covers",
       [&](Rend& r) {
         r.FillRect(-0.4f, 0.4f, 0.4f, -0.4f, &halfRed);
         r.FillRect(-0.5f, 0.5f, 0.5f, -0.5f, &kGreen);
         r.DrawTexturedQuad(ta, -0.5f, 0.5f, 0.5f, -0.5f, 0, 0, 1, 1, &kWhite, 0.0f, false);
         r.FillTriangles({{-1, -1}, {3, -1}, {-1, 3}}, &grey);
       },
       0},
  };
  for (const Row& row : rows) {
    auto frame = [&](bool hide) { return CollectedPixels(row.draw, hide); };
    const std::vector<uint8_t> shown = frame(false);
    EXPECT_EQ(rend.hiddenPrimitives, 0u) << row.what;
    const size_t all = rend.Collected().items.size();
    const std::vector<uint8_t> hidden = frame(true);
    EXPECT_EQ(rend.hiddenPrimitives, row.hidden) << row.what;
    EXPECT_EQ(rend.Collected().items.size(), all - row.hidden) << row.what;
    EXPECT_TRUE(hidden == shown) << row.what;
  }
  rend.hideCovered = true;
}

// A near-opaque body over a flat colour drawn unblended in the colour the
// blend gives looks as it did blended (within one level of 8 bits), and only
// where that colour is known: one opaque flat rectangle under all of it and
// nothing drawn between where it reaches.
TEST_F(FrameBatchingTest, ANearOpaqueBodyOverAFlatColourIsDrawnAsTheColourTheBlendGives) {
  const GLColor panel(0.1f, 0.15f, 0.3f, 1.0f);
  const GLColor body(0.2f, 0.7f, 0.45f, 0.95f);
  const GLColor light(0.9f, 0.85f, 0.8f, 0.92f);
  const GLColor dark(0.05f, 0.02f, 0.1f, 0.98f);
  const GLColor halfRed(1, 0, 0, 0.5f);
  const GLuint ta = a;
  const float px = 2.0f / kSize;
  auto underlay = [panel](Rend& r) { r.FillRect(-0.6f, 0.6f, 0.6f, -0.6f, &panel); };
  struct Row {
    std::string what;
    std::function<void(Rend&)> draw;
    size_t flattened;
  } rows[] = {
      {"a body on a panel",
       [&](Rend& r) {
         underlay(r);
         r.FillRect(-0.4f, 0.4f, 0.4f, -0.4f, &body);
       },
       1},
      {"light and dark bodies on a whole-window fill",
       [&](Rend& r) {
         r.FillRect(-1, 1, 1, -1, &panel);
         r.FillRect(-0.9f, 0.9f, 0.0f, -0.9f, &light);
         r.FillRect(0.1f, 0.9f, 0.9f, -0.9f, &dark);
       },
       2},
      {"a body on a body on a panel",
       [&](Rend& r) {
         underlay(r);
         r.FillRect(-0.5f, 0.5f, 0.5f, -0.5f, &body);
         r.FillRect(-0.3f, 0.3f, 0.3f, -0.3f, &light);
       },
       2},
      {"a line drawn between across the body",
       [&](Rend& r) {
         underlay(r);
         r.DrawLine(-0.5f, 0.0f, 0.5f, 0.0f, &kBlue, 2.0f);
         r.FillRect(-0.4f, 0.4f, 0.4f, -0.4f, &body);
       },
       0},
      {"text drawn between beside the body",
       [&](Rend& r) {
         underlay(r);
         r.DrawGlyphQuads(ta, {{-0.58f, 0.58f, -0.45f, 0.45f, 0, 0, 1, 1}}, &kWhite);
         r.FillRect(-0.4f, 0.4f, 0.4f, -0.4f, &body);
       },
       1},
      {"a body one pixel past the panel",
       [&](Rend& r) {
         underlay(r);
         r.FillRect(-0.4f, 0.4f, 0.6f + px, -0.4f, &body);
       },
       0},
      {"the panel cut smaller by its clip",
       [&](Rend& r) {
         r.SetStencilTest(true);
         r.SetStencilClip(-0.2f, 0.2f, 0.2f, -0.2f);
         underlay(r);
         r.SetStencilTest(false);
         r.FillRect(-0.4f, 0.4f, 0.4f, -0.4f, &body);
       },
       0},
      {"a wide body kept on the panel by its clip",
       [&](Rend& r) {
         underlay(r);
         r.SetStencilTest(true);
         r.SetStencilClip(-0.3f, 0.3f, 0.3f, -0.3f);
         r.FillRect(-0.9f, 0.9f, 0.9f, -0.9f, &body);
         r.SetStencilTest(false);
       },
       1},
      {"a caller's own drawing between",
       [&](Rend& r) {
         underlay(r);
         r.DrawCustom(9, [] {});
         r.FillRect(-0.4f, 0.4f, 0.4f, -0.4f, &body);
       },
       0},
      {"a body on a translucent panel, a textured body",
       [&](Rend& r) {
         r.FillRect(-0.6f, 0.6f, 0.6f, -0.6f, &halfRed);
         r.FillRect(-0.4f, 0.4f, 0.4f, -0.4f, &body);
         underlay(r);
         r.DrawTexturedQuad(ta, -0.4f, 0.4f, 0.4f, -0.4f, 0, 0, 1, 1, &body, 0.0f, false);
       },
       0},
  };
  for (const Row& row : rows) {
    auto frame = [&](bool hide) { return CollectedPixels(row.draw, hide); };
    const std::vector<uint8_t> blended = frame(false);
    EXPECT_EQ(rend.flattenedBodies, 0u) << row.what;
    const std::vector<uint8_t> flattened = frame(true);
    EXPECT_EQ(rend.flattenedBodies, row.flattened) << row.what;
    size_t opaqueRuns = 0;
    for (const DrawCommand& command : rend.Collected().commands)
      opaqueRuns += command.kind == DrawCommand::Kind::Run && command.state.opaque;
    if (row.flattened > 0) {
      EXPECT_GT(opaqueRuns, 0u) << row.what;
    }
    ASSERT_EQ(flattened.size(), blended.size());
    int furthest = 0;
    size_t differing = 0;
    for (size_t i = 0; i < blended.size(); ++i) {
      furthest = std::max(furthest, std::abs(static_cast<int>(blended[i]) - static_cast<int>(flattened[i])));
      differing += blended[i] != flattened[i];
    }
    EXPECT_LE(furthest, 1) << row.what << ": " << differing << " channels differ";
  }
  rend.hideCovered = true;
}

// A plain rectangle partly under a later opaque one is drawn as the strips of
// its rim: the very pixels of drawing it whole, also when what was drawn
// between reaches under the cover (the cover writes over it).
TEST_F(FrameBatchingTest, ARectanglePartlyUnderAnOpaqueOneIsDrawnAsItsRimWithTheSamePixels) {
  const GLColor page(0.12f, 0.2f, 0.33f, 1.0f);
  const GLColor panel(0.3f, 0.6f, 0.2f, 1.0f);
  const GLColor button(0.8f, 0.4f, 0.1f, 1.0f);
  const GLColor halfRed(1, 0, 0, 0.5f);
  const GLuint ta = a;
  // One pixel in NDC; -0.9 and 0.9 are the pixel edges 6 and 114 of the 120.
  const float px = 2.0f / kSize;
  const int scissor[4] = {10, 20, 90, 80};
  auto background = [page](Rend& r) { r.FillRect(-0.9f, 0.9f, 0.9f, -0.9f, &page); };
  auto middle = [panel](Rend& r) { r.FillRect(-0.5f, 0.5f, 0.5f, -0.5f, &panel); };
  struct Row {
    std::string what;
    std::function<void(Rend&)> draw;
    size_t rimmed;
    // Quads the rims add to the rectangles they replace.
    size_t moreQuads;
  } rows[] = {
      {"a cover in the middle",
       [&](Rend& r) {
         background(r);
         middle(r);
       },
       1, 3},
      {"a cover touching one edge",
       [&](Rend& r) {
         background(r);
         r.FillRect(-0.9f, 0.5f, 0.5f, -0.5f, &panel);
       },
       1, 2},
      {"a cover touching two edges in a corner",
       [&](Rend& r) {
         background(r);
         r.FillRect(-0.9f, 0.9f, 0.5f, -0.5f, &panel);
       },
       1, 1},
      {"a cover across the whole width",
       [&](Rend& r) {
         background(r);
         r.FillRect(-0.95f, 0.3f, 0.95f, -0.3f, &panel);
       },
       1, 1},
      {"two covers side by side, the larger second",
       [&](Rend& r) {
         background(r);
         r.FillRect(0.2f, 0.4f, 0.6f, -0.4f, &panel);
         r.FillRect(-0.8f, 0.8f, 0.0f, -0.8f, &button);
       },
       1, 3},
      {"a button on a panel on a page",
       [&](Rend& r) {
         background(r);
         middle(r);
         r.FillRect(-0.4f, 0.3f, 0.4f, -0.3f, &button);
       },
       2, 6},
      {"a blended layer between reaching under the cover",
       [&](Rend& r) {
         background(r);
         r.DrawGlyphQuads(ta, {{-0.6f, 0.2f, -0.2f, -0.2f, 0, 0, 1, 1}}, &kWhite);
         middle(r);
       },
       1, 3},
      {"a line between reaching under the cover",
       [&](Rend& r) {
         background(r);
         r.DrawLine(-0.8f, 0.0f, 0.8f, 0.0f, &kBlue, 2.0f);
         middle(r);
       },
       1, 3},
      {"a blended layer between on the rim alone",
       [&](Rend& r) {
         background(r);
         r.DrawGlyphQuads(ta, {{-0.85f, 0.85f, -0.6f, 0.6f, 0, 0, 1, 1}}, &kWhite);
         middle(r);
       },
       1, 3},
      {"a translucent rectangle partly under the cover",
       [&](Rend& r) {
         background(r);
         r.FillRect(-0.7f, 0.7f, 0.2f, -0.7f, &halfRed);
         middle(r);
       },
       2, 5},
      {"a textured rectangle never split",
       [&](Rend& r) {
         r.DrawTexturedQuad(ta, -0.9f, 0.9f, 0.9f, -0.9f, 0, 0, 1, 1, &kWhite, 0.0f, false);
         middle(r);
       },
       0, 0},
      {"edges through pixel centres",
       [&](Rend& r) {
         r.FillRect(-0.9f + px / 2, 0.9f - px / 2, 0.9f - px / 2, -0.9f + px / 2, &halfRed);
         r.FillRect(-0.5f + px / 2, 0.5f - px / 2, 0.5f - px / 2, -0.5f + px / 2, &panel);
       },
       1, 3},
      {"a rectangle given right to left and top to bottom",
       [&](Rend& r) {
         r.FillRect(0.9f, -0.9f, -0.9f, 0.9f, &page);
         middle(r);
       },
       1, 3},
      {"a page under a scissor",
       [&](Rend& r) {
         r.SetScissor(true, scissor);
         r.FillRect(-1, 1, 1, -1, &page);
         r.SetScissor(false, scissor);
         middle(r);
       },
       1, 3},
      {"a cover cut smaller by its clip",
       [&](Rend& r) {
         background(r);
         r.SetStencilTest(true);
         r.SetStencilClip(-0.4f, 0.4f, 0.4f, -0.4f);
         r.FillRect(-0.8f, 0.8f, 0.8f, -0.8f, &panel);
         r.SetStencilTest(false);
       },
       1, 3},
      {"a cover too small to be worth a rim",
       [&](Rend& r) {
         background(r);
         r.FillRect(-0.1f, 0.1f, 0.1f, -0.1f, &panel);
       },
       0, 0},
      {"a caller's own drawing between",
       [&](Rend& r) {
         background(r);
         r.DrawCustom(9, [] {});
         middle(r);
       },
       0, 0},
  };
  rend.flattenBodies = false;
  // llvmpipe rounds a fresh context's first frame on another path (one level
  // of 8 bits apart): every frame compared comes after it.
  CollectedPixels(rows[0].draw, false);
  for (const Row& row : rows) {
    const std::vector<uint8_t> whole = CollectedPixels(row.draw, false);
    rend.splitRims = false;
    const std::vector<uint8_t> hidden = CollectedPixels(row.draw, true);
    EXPECT_EQ(rend.rimmedRectangles, 0u) << row.what;
    const size_t quads = rend.Collected().indices.size() / 6;
    const size_t items = rend.Collected().items.size();
    rend.splitRims = true;
    const std::vector<uint8_t> rimmed = CollectedPixels(row.draw, true);
    EXPECT_EQ(rend.rimmedRectangles, row.rimmed) << row.what;
    EXPECT_EQ(rend.Collected().indices.size() / 6, quads + row.moreQuads) << row.what;
    EXPECT_EQ(rend.Collected().items.size(), items) << row.what;
    EXPECT_TRUE(hidden == whole) << row.what;
    EXPECT_TRUE(rimmed == whole) << row.what << ": " << Differing(rimmed, whole) << " bytes differ";
  }
  rend.flattenBodies = true;
  rend.hideCovered = true;
}

// The rows of a table over its fill, each with its line, a mark and a text on
// it: the fill is drawn as its rim around all the rows together, not around
// one row, with the very pixels of drawing it whole.
TEST_F(FrameBatchingTest, TheRowsOfATableAreCutOutOfTheFillUnderThemAsOneBox) {
  const GLColor fill(0.12f, 0.2f, 0.33f, 1.0f);
  const GLColor even(0.3f, 0.6f, 0.2f, 1.0f);
  const GLColor odd(0.8f, 0.4f, 0.1f, 1.0f);
  // Window pixels 6..114 square; the rows 24..96 across and 36..96 up, 15
  // pixels each (every edge a pixel edge).
  const auto table = [&](Rend& r) {
    r.FillRect(-0.9f, 0.9f, 0.9f, -0.9f, &fill);
    for (int k = 0; k < 4; ++k) {
      const float top = 0.6f - 0.25f * static_cast<float>(k);
      r.FillRect(-0.6f, top, 0.6f, top - 0.25f, k % 2 ? &odd : &even);
      r.DrawLine(-0.6f, top - 0.25f, 0.6f, top - 0.25f, &kBlue, 1.0f);
      r.FillRect(-0.55f, top - 0.05f, -0.45f, top - 0.15f, &kWhite);
      r.DrawGlyphQuads(a, {{-0.3f, top - 0.05f, 0.3f, top - 0.2f, 0, 0, 1, 1}}, &kWhite);
    }
  };
  rend.flattenBodies = false;
  CollectedPixels(table, false);
  const std::vector<uint8_t> whole = CollectedPixels(table, false);
  const std::vector<uint8_t> rimmed = CollectedPixels(table, true);
  EXPECT_EQ(rend.rimmedRectangles, 1u);
  EXPECT_TRUE(rimmed == whole) << Differing(rimmed, whole) << " bytes differ";
  // The fill's strips shade what the rows leave of it: 108 x 108 less 72 x 60
  // (around one row alone it would be 108 x 108 less 72 x 15).
  const DrawList& list = rend.Collected();
  const DrawItem& fillItem = list.items.front();
  double shaded = 0.0;
  for (uint32_t q = 0; q < fillItem.vertexCount / 4; ++q) {
    const UIVertex* corner = &list.vertices[fillItem.firstVertex + 4 * q];
    shaded += std::abs(corner[2].x - corner[0].x) * std::abs(corner[2].y - corner[0].y) * (kSize / 2.0) * (kSize / 2.0);
  }
  EXPECT_NEAR(shaded, 108.0 * 108.0 - 72.0 * 60.0, 1.0);
  rend.flattenBodies = true;
  rend.hideCovered = true;
}

// Controls drawn one by one, as an interface draws them, at every distance
// around a line's reach: a body, a line, a body like the first (which may
// join the first's run only past a line that keeps clear of it), or a line,
// a body, a line like the first. Drawn regrouped into few runs they put the
// pixels drawn in order; a primitive moved past one it reaches would change
// the blend where they meet.
TEST_F(FrameBatchingTest, RegroupedRunsDrawThePixelsOfTheOrderTheyWereGivenIn) {
  const GLColor body(0.9f, 0.2f, 0.1f, 0.6f);
  const GLColor line(0.1f, 0.9f, 0.3f, 0.5f);
  const auto ndc = [](double px) { return static_cast<float>(px / (kSize / 2.0) - 1.0); };
  const double gaps[] = {0.0, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0};
  const float widths[] = {1.0f, 2.0f, 3.0f};
  for (const bool linesAround : {false, true}) {
    // 12-pixel cells, ten a row: the first primitive, the middle one, and the
    // last `gap` pixels past the middle one, across, up or slanted.
    const auto controls = [&](Rend& r) {
      int cell = 0;
      for (int direction = 0; direction < 3; ++direction)
        for (float width : widths)
          for (double gap : gaps) {
            const double cx = 12.0 * (cell % 10);
            const double cy = 12.0 * (cell / 10);
            ++cell;
            // (along, across) to window pixels: across runs x, or y when up.
            const auto at = [&](double along, double across) {
              return direction == 1 ? std::pair<float, float>{ndc(cx + along), ndc(cy + across)}
                                    : std::pair<float, float>{ndc(cx + across), ndc(cy + along)};
            };
            const auto box = [&](double c0, double c1) {
              const auto [x0, y0] = at(1, c0);
              const auto [x1, y1] = at(10, c1);
              r.FillRect(x0, y0, x1, y1, &body);
            };
            const double slant = direction == 2 ? 2.0 : 0.0;
            const auto segment = [&](double c) {
              const auto [x0, y0] = at(1, c);
              const auto [x1, y1] = at(10, c + slant);
              r.DrawLine(x0, y0, x1, y1, &line, width);
            };
            if (linesAround) {
              segment(1.5);
              box(3, 6);
              segment(6 + slant + gap);
            } else {
              box(1, 4);
              segment(4.5);
              box(4.5 + slant + gap, 7.5 + slant + gap);
            }
          }
    };
    rend.hideCovered = false;
    rend.regroupRuns = false;
    CollectedPixels(controls, false);
    const std::vector<uint8_t> inOrder = CollectedPixels(controls, false);
    const int orderedRuns = rend.Collected().DrawCalls();
    rend.regroupRuns = true;
    const std::vector<uint8_t> regrouped = CollectedPixels(controls, false);
    EXPECT_LT(rend.Collected().DrawCalls() * 4, orderedRuns) << linesAround << ": few runs saved, nothing shown";
    EXPECT_EQ(Differing(regrouped, inOrder), 0u) << (linesAround ? "lines around a body" : "bodies around a line");
  }
  rend.hideCovered = true;
}

}  // namespace
