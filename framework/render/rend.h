#pragma once
// The renderer: owns the interface's GL state (viewport, blending, the shader
// pipeline) and the 2D primitives everything on screen is drawn with.
//
// Coordinates are normalised device coordinates over the whole window (x -1
// left .. +1 right, y -1 bottom .. +1 top); rectangles are two opposite
// corners, callers pass the top-left first. Colours are straight RGBA.
// Drawing happens inside passes, which nest by a counter; a primitive called
// outside one opens and closes its own. Clipping is by the clip rectangle
// (SetStencilClip), carried out with the scissor box: the window has no
// stencil or depth buffer.
//
// One file per concern: rend_<concern>.cpp.

#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/render/clip_box.h"
#include "framework/render/draw_list.h"
#include "framework/render/gl_color.h"
#include "framework/render/modern_renderer.h"
#include "framework/render/redraw_schedule.h"
#include "framework/render/window_compositing.h"

class BezierCurve;
class CoreSDL;
class DirectoryListing;
class FrameReadbackRing;
class Mouse;
class TextGrid;
class TTF;

struct Point2f {
  float x = 0.0f;
  float y = 0.0f;
};

// Corner (x0, y0) samples (u0, v0), corner (x1, y1) samples (u1, v1).
struct GlyphQuad {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};

// What the renderer uses of the rest of the core, handed over at the one
// wiring place (the core's start-up).
struct RendServices {
  // The window: its size, double buffering, the swap and the cursor.
  CoreSDL* sdl = nullptr;
  // The pointer whose screen position each frame brings up to date.
  Mouse* mouse = nullptr;
  // Progress of the start-up for the loading screen.
  std::function<void(const char* text, double fraction)> loadingStatus;
};

class Rend {
 public:
  // What the frame draws beyond the renderer's own state; the shell fills
  // these with the window manager's parts (the renderer sits below it).
  struct FrameHooks {
    // The global pan, subtracted from the pointer position.
    std::function<void(double& panX, double& panY)> globalPan;
    // The windows to composite, front to back; false when culling is off.
    std::function<bool(std::vector<CompositeLayer>& frontToBack)> compositeLayers;
    // The ids culled this frame, front to back.
    std::function<void(const std::vector<int>& ids)> culled;
    // Draws one window at an offset.
    std::function<void(int id, double offsetX, double offsetY)> drawLayer;
    // After the windows: the snap preview of a window drag.
    std::function<void()> afterLayers;
    // Top panel, shell overlay and notifications, after the windows.
    std::function<void()> drawOverlays;
  };

  Rend();
  ~Rend();
  Rend(const Rend&) = delete;
  Rend& operator=(const Rend&) = delete;

  // Takes the services; call before Init.
  void Attach(const RendServices& services) { services_ = services; }
  // The window's size in pixels, at least 1 (1 without a window): the size
  // the renderer's frame and its text work with.
  int WindowWidth() const;
  int WindowHeight() const;

  // Start-up during the loading screen: viewport from the window, blending,
  // font, shader pipeline, runtime image, the projects listing. False when the
  // shader pipeline could not be built: nothing could ever be drawn.
  bool Init();
  // Arrow cursor, font and listing freed, pipeline released.
  void Destroy();
  // One whole frame: pointer position, then the windows and overlays are
  // collected into a draw list; when it differs from the last frame's, or the
  // picture was lost, the screen is cleared, the list submitted and the
  // buffers swapped. An unchanged frame submits nothing and does not swap.
  // Returns the swap (or finish) seconds.
  double RenderFrame();
  // The next frame is drawn even if it collects what the last one did: the
  // window's picture was lost (exposed, resized, restored) or drawn over.
  void Invalidate() { invalid_ = true; }
  // Whether the main loop must collect the next frame: the picture was lost,
  // or the schedule says something may have changed (see RedrawSchedule).
  bool FrameDue() const;
  // The main loop's frame when none is due: nothing collected, nothing drawn.
  void SkipFrame();
  // Something changed that the next frame must show.
  void RequestFrame() { redraw.Request(); }
  // While a frame is collected: what it draws changes in `ms` milliseconds
  // (0: it animates every frame).
  void RedrawInMs(double ms) { redraw.RedrawIn(static_cast<int64_t>(ms * 1e6)); }
  // The pointer in NDC from its pixel position, minus the global pan.
  void UpdateMouseNdc();
  // Culls the windows hidden behind opaque ones, draws the rest back to
  // front, then the snap preview; every two seconds a profile of the slowest
  // windows is logged when they took 4 ms or more together.
  void DrawWindows();
  // Decodes the runtime image (or the demo image) into the image texture.
  void LoadImage();
  // Drops the image texture and loads it again; true when one exists afterwards.
  bool ReloadTexture();

  // Viewport follows the window: stores the size, sets the GL viewport, clears.
  void Resize(int width, int height);
  void SetBlend(bool on);
  void SetDepthTest(bool on);
  void SetWireframe(bool on);
  // Drops the pipeline and builds a fresh one; true when the program was built.
  bool ReloadShaders();
  bool IsModernRendererAvailable() const;

  // Creates and compiles one shader; 0 (with the compiler's log reported) on failure.
  static GLuint CompileShader(GLenum type, const char* source, const char* name);

  // Passes and primitives. Every drawing call returns true when its draw was
  // issued and false (drawing nothing) when it refuses.
  bool BeginPass();
  void EndPass();
  bool FillRect(float x0, float y0, float x1, float y1, const GLColor* color);
  bool DrawLine(float x0, float y0, float x1, float y1, const GLColor* color, float width);
  bool DrawLines(const std::vector<Point2f>& points, const GLColor* color, float width);
  bool FillTriangles(const std::vector<Point2f>& points, const GLColor* color);
  bool DrawPolyline(const std::vector<Point2f>& points, const GLColor* color, float width, bool closed);
  bool DrawTexturedQuad(GLuint texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                        const GLColor* tint, float blurSigma, bool additive);
  bool DrawGlyphQuads(GLuint texture, const std::vector<GlyphQuad>& quads, const GLColor* color);
  bool DrawFullscreenTexture(GLuint texture);
  // Only the pixels the rectangle covers (those its two triangles would
  // rasterise) stay drawable while the caller's stencil test is on
  // (SetStencilTest). Clips do not nest: each call replaces the last. It is
  // kept to with the GL scissor box, cut to the caller's own scissor.
  void SetStencilClip(float x0, float y0, float x1, float y1);
  // The stencil test (whether the clip holds) and the scissor as part of the
  // frame's drawing order: use these, not glEnable. The scissor box is in
  // window pixels (left, bottom, width, height).
  void SetStencilTest(bool on);
  void SetScissor(bool on, const int box[4]);
  bool ScissorOn() const { return scissorOn_; }
  const int* ScissorBox() const { return scissorBox_; }
  // Drawing of the caller's own with the GL, in its place in the frame.
  // `key` stands for everything that decides its pixels: a frame whose keys
  // and primitives equal the last frame's is not drawn again. It runs with
  // what keeps drawing in (the clip while the stencil test is on, the
  // scissor, the box of a partial frame) as the GL scissor: GL_SCISSOR_TEST
  // on and GL_SCISSOR_BOX that box, or GL_SCISSOR_TEST off when nothing
  // does; drawing that sets its own scissor cuts it to that box. The window
  // has no depth or stencil buffer. The GL state of the interface's passes
  // and the scissor are set up again after it.
  void DrawCustom(uint64_t key, std::function<void()> draw);
  // Collection by hand (the frame does the same): every primitive from
  // StartCollecting to StopCollecting goes into one draw list, which
  // SubmitCollected draws (no clear, no swap) and which Collected shows.
  void StartCollecting();
  void StopCollecting();
  int SubmitCollected(const int* only = nullptr);
  const DrawList& Collected() const { return frame_; }
  // True while a frame is being collected.
  bool Collecting() const { return recording_; }
  // The last frame's collected draw list.
  const DrawList& LastFrameList() const { return previous_; }
  // A collected frame leaves out the primitives a later opaque rectangle
  // covers wholly (DrawList::HideCovered): the same pixels, less to shade.
  // Not in wireframe, where triangles are drawn as lines.
  bool hideCovered = true;
  // Primitives the last collection left out so.
  size_t hiddenPrimitives = 0;
  // With hideCovered, a near-opaque body over a known flat colour is drawn
  // unblended in the colour the blend gives (DrawList::Flattened): within
  // one level of 8 bits of the blended picture, less to shade.
  bool flattenBodies = true;
  // Bodies the last collection drew so.
  size_t flattenedBodies = 0;
  // With hideCovered, a plain rectangle a later opaque one covers in part is
  // drawn as its rim around that cover (DrawList::HideCovered): the same
  // pixels, the covered part shaded once.
  bool splitRims = true;
  // Rectangles the last collection drew so.
  size_t rimmedRectangles = 0;
  // A collected frame's primitives join earlier runs of their state where
  // nothing between reaches their pixels (DrawList::Regroup): the same
  // pixels in fewer draws. Not in wireframe, whose smoothed lines reach
  // farther than their triangles.
  bool regroupRuns = true;
  // A frame's changes far apart (a hovered button, a figure in a corner)
  // are drawn and shown each in its own box (DrawList::ChangedBoxes); off,
  // in one box from the first change to the last.
  bool changesApart = true;
  // Runs the last collection saved so.
  size_t regroupedRuns = 0;

  // Never cleared: the main loop renders frames while it is set.
  bool ready = true;
  bool blend = true;
  bool depthTest = true;
  bool wireframe = false;
  int viewportWidth = 1920;
  int viewportHeight = 1080;
  int frameCounter = 0;
  float frameSin = 0.0f;
  float frameCos = 1.0f;
  GLuint imageTexture = 0;
  int processorCount = 12;
  TTF* Font = nullptr;
  static constexpr int TextSizeSmall = 20;
  static constexpr int TextSize = 32;
  static constexpr int TextSizeLarge = 64;
  static constexpr int TextSizeHuge = 128;
  // A changed box larger than this share of the window is drawn as a whole frame.
  static constexpr double kPartialShare = 0.5;
  // Timings of the last frame, seconds.
  double uiSeconds = 0.0;
  double submitSeconds = 0.0;
  double swapSeconds = 0.0;
  // The last frame: whether it was submitted (and swapped), and its indexed draws.
  bool frameSubmitted = false;
  int frameDrawCalls = 0;
  // Frames submitted and frames left as they were, since start; of the
  // submitted ones, those drawn only in the boxes that changed (the last
  // such frame's in lastBoxes, window pixels: left, bottom, width, height;
  // lastBox the box around them).
  uint64_t framesDrawn = 0;
  uint64_t framesUnchanged = 0;
  uint64_t framesPartial = 0;
  // Frames of the main loop that collected nothing (none was due).
  uint64_t framesSkipped = 0;
  RedrawSchedule redraw;
  int lastBox[4] = {0, 0, 0, 0};
  PixelBoxes lastBoxes;
  std::unique_ptr<ModernRenderer> modern;
  // The projects folder as listed at start-up, one entry per line.
  std::unique_ptr<DirectoryListing> listing;
  std::string projectsText;
  // The character-grid text pad (holding the projects listing after Init),
  // the Bezier curve object and the frame readback ring of three slots.
  std::unique_ptr<TextGrid> textGrid;
  std::unique_ptr<BezierCurve> bezierCurve;
  std::unique_ptr<FrameReadbackRing> readback;
  // Seconds since the previous frame (1/60 for the first) for the debug
  // drawing's expiry.
  float TakeFrameSeconds();
  int64_t previousFrameNs = 0;
  FrameHooks hooks;
  // The last compositing pass: its layers (front to back), the CPU seconds
  // of its culling, and the per-window draw times since the last profile.
  struct LayerProfile {
    double sumMs = 0.0;
    double maxMs = 0.0;
    int count = 0;
    std::string name;
  };
  std::vector<CompositeLayer> layers;
  double cullSeconds = 0.0;
  std::map<int, LayerProfile> layerProfile;
  uint64_t lastProfileCheckMs = 0;
  // The profile line, when one is due at `nowMs` (empties the table).
  std::string TakeProfileLine(uint64_t nowMs, size_t culledCount);

 private:
  RendServices services_;
  // The frame being collected and the last one.
  DrawList frame_;
  DrawList previous_;
  // The boxes the frame being drawn changed in.
  PixelBoxes changed_;
  bool recording_ = false;
  bool invalid_ = true;
  // The back buffer still holds the last frame shown (it was shown by a copy,
  // not a swap): a frame changed in a small box may be drawn there alone.
  bool backHoldsLast_ = false;
  // The window size of the last frame shown. A copied box is cut to the size
  // the window system gave the back buffer, which it takes again only after
  // a swap: a frame at a new size is swapped, never copied.
  int shownWidth_ = 0;
  int shownHeight_ = 0;
  bool scissorOn_ = false;
  int scissorBox_[4] = {0, 0, 0, 0};
  // The clip and scissor of drawing outside a collected frame.
  ClipState clip_;
  // Opens a pass when none is open; `opened` tells the caller to close it.
  bool EnsurePass(bool& opened);
  bool Submit(GLenum mode, const UIVertex* vertices, int vertexCount, const uint32_t* indices, int indexCount,
              GLuint texture, float lineWidth, float blurSigma, bool additive, bool opened);
};
