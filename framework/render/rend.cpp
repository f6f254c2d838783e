/*
 * Sets up and tears down the renderer, switches its GL state and compiles shaders. Each switch
 * takes effect in the GL at once and is also kept in a member. Changes that alter the picture
 * without altering the draw list mark it invalid, since an equal list would otherwise not be
 * submitted again.
 */
#include "framework/render/rend.h"

#include <SDL2/SDL_cpuinfo.h>

#include "framework/core/core.h"
#include "framework/core/directory_listing.h"
#include "framework/render/bezier_curve.h"
#include "framework/render/debug_draw.h"
#include "framework/render/frame_readback.h"
#include "framework/render/gl_loader.h"
#include "framework/render/text_grid.h"
#include "framework/render/ttf.h"

// Members are built in declaration order, so textGrid and bezierCurve receive `this` while
// readback is still null.
Rend::Rend()
    : modern(std::make_unique<ModernRenderer>()),
      listing(std::make_unique<DirectoryListing>()),
      textGrid(std::make_unique<TextGrid>(this)),
      bezierCurve(std::make_unique<BezierCurve>(this)),
      readback(std::make_unique<FrameReadbackRing>(3)) {
  // The debug drawing's labels use this renderer's font.
  DebugDraw::SetRenderer(this);
  const int cpus = SDL_GetCPUCount();
  // A count of 0 or less gives 12, the member's initial value.
  processorCount = cpus > 0 ? cpus : 12;
  CorePrint("Rend.Rend()\n");
}

Rend::~Rend() {
  CorePrint("Rend.~Rend()\n");
  // Another renderer may have registered since; its registration must survive this one's end.
  if (DebugDraw::GetRenderer() == this) DebugDraw::SetRenderer(nullptr);
  // Still here when start-up failed before Destroy could run.
  delete Font;
  Font = nullptr;
}

void Rend::Resize(int width, int height) {
  viewportWidth = width;
  viewportHeight = height;
  glViewport(0, 0, width, height);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  invalid_ = true;
}

void Rend::SetBlend(bool on) {
  CorePrint("Rend.SetBlend(%d)\n", on ? 1 : 0);
  blend = on;
  if (on) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
  } else {
    // Only blending goes off; the blend function and both smoothing switches stay as they were.
    glDisable(GL_BLEND);
  }
}

void Rend::SetDepthTest(bool on) {
  CorePrint("Rend.SetDepthTest(%d)\n", on ? 1 : 0);
  depthTest = on;
  if (on)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
}

void Rend::SetWireframe(bool on) {
  CorePrint("Rend.SetWireframe(%d)\n", on ? 1 : 0);
  wireframe = on;
  glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
  // The collected primitives are the same in either mode, so comparing lists would miss this
  // change.
  invalid_ = true;
}

bool Rend::ReloadShaders() {
  CorePrint("Rend.ReloadShaders()\n");
  // A state sets itself up only once, so a reload needs a fresh one.
  if (modern) modern->Release();
  modern = std::make_unique<ModernRenderer>();
  invalid_ = true;
  // On failure the fresh, unavailable state stays in place and draws refuse; the old programs are
  // already gone.
  return modern->Setup();
}

bool Rend::IsModernRendererAvailable() const { return modern && modern->available; }

// The caller owns the returned shader and must delete it.
GLuint Rend::CompileShader(GLenum type, const char* source, const char* name) {
  const GLuint shader = GLLoader::CreateShader(type);
  if (shader == 0) return 0;
  GLLoader::ShaderSource(shader, 1, &source, nullptr);
  GLLoader::CompileShader(shader);
  GLint compiled = GL_FALSE;
  GLLoader::GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  char log[1024] = {};
  GLLoader::GetShaderInfoLog(shader, sizeof(log), nullptr, log);
  CorePrint("(WW) Rend shader compile failed (%s): %s\n", name ? name : "?", log);
  GLLoader::DeleteShader(shader);
  return 0;
}
