// The renderer's start-up, its frame and its shutdown.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/directory_listing.h"
#include "framework/core/mouse.h"
#include "framework/core/paths.h"
#include "framework/core/text_and_time.h"
#include "framework/core/timer.h"
#include "framework/render/bezier_curve.h"
#include "framework/render/debug_draw.h"
#include "framework/render/frame_readback.h"
#include "framework/render/image_decode.h"
#include "framework/render/rend.h"
#include "framework/render/text_grid.h"
#include "framework/render/ttf.h"

int Rend::WindowWidth() const { return services_.sdl ? std::max(services_.sdl->width, 1) : 1; }

int Rend::WindowHeight() const { return services_.sdl ? std::max(services_.sdl->height, 1) : 1; }

bool Rend::Init() {
  auto Status = [this](const char* text, double fraction) {
    if (services_.loadingStatus) services_.loadingStatus(text, fraction);
  };
  CorePrint("Rend.Init()\n");
  Status("Loading renderer", 0.12);
  if (services_.sdl) {
    viewportWidth = services_.sdl->width;
    viewportHeight = services_.sdl->height;
  }
  glViewport(0, 0, viewportWidth, viewportHeight);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SetBlend(blend);

  Status("Loading renderer fonts", 0.3);
  delete Font;
  Font = new TTF();
  Font->baseSize = TextSize;
  Font->baseCellWidth = TextSize / 2;
  // A font failure is reported by the font; text then draws nothing.
  Font->Init(this);

  Status("Loading renderer assets", 0.48);
  if (textGrid) textGrid->Init();
  const bool pipeline = modern && modern->Setup();
  LoadImage();

  Status("Scanning filesystem", 0.72);
  if (!listing) listing = std::make_unique<DirectoryListing>();
  listing->root = Paths::GetProjectsDir();
  const std::string error = listing->Scan();
  if (!error.empty())
    CorePrint("<Error> Rend.Init() - %s\n", error.c_str());
  else
    projectsText = listing->GetEntriesText();
  if (error.empty() && textGrid) textGrid->text = projectsText;

  Status("Loading renderer", 0.95);
  if (!pipeline) {
    // Every drawing call would refuse: a window that can never show anything
    // is a failed start, not a running program.
    CorePrint("<Error> Rend.Init() - the interface's shader pipeline is unavailable; nothing can be drawn\n");
    return false;
  }
  return ready;
}

void Rend::Destroy() {
  if (services_.sdl) services_.sdl->SetCursor(0);
  delete Font;
  Font = nullptr;
  bezierCurve.reset();
  listing.reset();
  textGrid.reset();
  if (readback) readback->Release();
  if (modern) modern->Release();
  // What the run drew: partial frames need a present that keeps the back buffer.
  CorePrint("Rend.Destroy() frames drawn=%llu partial=%llu\n", static_cast<unsigned long long>(framesDrawn),
            static_cast<unsigned long long>(framesPartial));
}

void Rend::UpdateMouseNdc() {
  if (!services_.mouse) return;
  double panX = 0.0;
  double panY = 0.0;
  if (hooks.globalPan) hooks.globalPan(panX, panY);
  services_.mouse->ComputePosition(WindowWidth(), WindowHeight(), panX, panY);
}

double Rend::RenderFrame() {
  ++frameCounter;
  const float radians = static_cast<float>(frameCounter) / 180.0f * 3.14159265358979f;
  frameSin = std::sin(radians);
  frameCos = std::cos(radians);
  uiSeconds = submitSeconds = swapSeconds = 0.0;
  frameDrawCalls = 0;

  const int64_t start = MonotonicNs();
  if (modern) {
    modern->submitSeconds = 0.0;
    modern->drawCalls = 0;
  }
  redraw.Collecting(redraw.Now());
  DebugDraw::Update(TakeFrameSeconds());
  // Debug shapes expire with time.
  if (!DebugDraw::Lines().empty() || !DebugDraw::Texts().empty()) redraw.RedrawIn(0);
  // The windows and overlays are collected first; what reaches the GL is
  // decided once the whole frame is known.
  StartCollecting();
  UpdateMouseNdc();
  DrawWindows();
  uiSeconds = std::max(static_cast<double>(MonotonicNs() - start) / 1e9, 0.0);
  if (hooks.drawOverlays) hooks.drawOverlays();
  StopCollecting();

  frameSubmitted = invalid_ || frame_ != previous_;
  if (frameSubmitted) {
    const bool doubleBuffered = !services_.sdl || services_.sdl->doubleBuffer;
    glDrawBuffer(doubleBuffered ? GL_BACK : GL_FRONT);
    // A frame that differs from the one on screen in a few small boxes only
    // (a figure, a caret, a hovered button) is drawn and shown in those
    // boxes when the buffer drawn into still holds the last picture: the
    // same pixels for a fraction of the work.
    const bool partial =
        !invalid_ && services_.sdl && (!doubleBuffered || backHoldsLast_) &&
        frame_.ChangedBoxes(previous_, viewportWidth, viewportHeight, changed_, changesApart) &&
        static_cast<double>(changed_boxes::Area(changed_)) <= kPartialShare * viewportWidth * viewportHeight;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (partial) {
      for (const auto& box : changed_) {
        glScissor(box[0], box[1], box[2], box[3]);
        glEnable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        SubmitCollected(box.data());
      }
      lastBoxes = changed_;
      changed_boxes::Bounds(lastBoxes, lastBox);
      ++framesPartial;
    } else {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      SubmitCollected(nullptr);
    }
    submitSeconds = modern ? modern->submitSeconds : 0.0;
    frameDrawCalls = modern ? modern->drawCalls : 0;
    invalid_ = false;

    const int64_t swapStart = MonotonicNs();
    if (services_.sdl && doubleBuffered) {
      // Shown by copying the drawn boxes (the whole window for a whole frame)
      // keeps the back buffer; a swap leaves it undefined.
      const bool resized = viewportWidth != shownWidth_ || viewportHeight != shownHeight_;
      bool shown = !resized;
      if (partial)
        for (const auto& box : changed_) shown = shown && services_.sdl->PresentBox(box[0], box[1], box[2], box[3]);
      else
        shown = shown && services_.sdl->PresentBox(0, 0, viewportWidth, viewportHeight);
      if (!shown) services_.sdl->SwapWindow();
      backHoldsLast_ = shown;
      if (resized) {
        // Drawn into a back buffer of the old size; the next frame, drawn
        // whole into one of the new size, can be copied.
        shownWidth_ = viewportWidth;
        shownHeight_ = viewportHeight;
        invalid_ = true;
      }
    } else {
      glFinish();
    }
    swapSeconds = static_cast<double>(MonotonicNs() - swapStart) / 1e9;
    ++framesDrawn;
  } else {
    ++framesUnchanged;
  }
  // One-frame debug lines live until the frame's own drawing has used them.
  DebugDraw::EndFrame();
  std::swap(frame_, previous_);
  return swapSeconds;
}

bool Rend::FrameDue() const { return invalid_ || redraw.Due(redraw.Now()); }

void Rend::SkipFrame() {
  uiSeconds = submitSeconds = swapSeconds = 0.0;
  frameDrawCalls = 0;
  frameSubmitted = false;
  ++framesSkipped;
}

void Rend::StartCollecting() {
  frame_.Clear();
  if (hideCovered && !wireframe) frame_.HideCovered(viewportWidth, viewportHeight, flattenBodies, splitRims);
  recording_ = true;
  if (modern) modern->recording = true;
}

void Rend::StopCollecting() {
  flattenedBodies = frame_.Flattened();
  hiddenPrimitives = frame_.DropHidden();
  rimmedRectangles = frame_.Rimmed();
  regroupedRuns = regroupRuns && !wireframe ? frame_.Regroup(viewportWidth, viewportHeight) : 0;
  recording_ = false;
  if (modern) modern->recording = false;
  if (Font) Font->FrameCollected();
}

int Rend::SubmitCollected(const int* only) {
  return modern ? modern->Submit(frame_, viewportWidth, viewportHeight, only) : 0;
}

void Rend::LoadImage() {
  const std::string runtimeImage = Paths::GetRuntimeImageFile();
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  std::string error;
  bool decoded = LoadImageRGBA(runtimeImage, pixels, width, height, &error);
  if (!decoded) {
    const std::string demoImage = Paths::GetDemoImageFile();
    if (!demoImage.empty() && demoImage != runtimeImage)
      decoded = LoadImageRGBA(demoImage, pixels, width, height, nullptr);
  }
  if (!decoded) {
    CorePrint("(WW) Rend::LoadImage() failed: %s (%s)\n", runtimeImage.c_str(), error.c_str());
    imageTexture = 0;
    return;
  }
  glGenTextures(1, &imageTexture);
  glBindTexture(GL_TEXTURE_2D, imageTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

bool Rend::ReloadTexture() {
  CorePrint("Rend.ReloadTexture()\n");
  if (imageTexture != 0) {
    glDeleteTextures(1, &imageTexture);
    imageTexture = 0;
  }
  LoadImage();
  return imageTexture != 0;
}
