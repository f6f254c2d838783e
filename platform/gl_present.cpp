#include "platform/gl_present.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <mutex>

namespace platform {

namespace {

// The GLX and EGL entry points, reached by name in the libraries the GL
// already loaded, so that nothing links against X11 or EGL. They are never
// looked up through the GL's own lookup (SDL_GL_GetProcAddress): on an EGL
// context that hands back a stub for any name, GLX's included, and calling
// one crashes.
using GetCurrentDisplayFn = void* (*)();
using GetCurrentDrawableFn = unsigned long (*)();
using GetCurrentContextFn = void* (*)();
using QueryContextFn = int (*)(void* display, void* context, int attribute, int* value);
using QueryExtensionsStringFn = const char* (*)(void* display, int screen);
using GetProcAddressFn = void* (*)(const unsigned char* name);
using CopySubBufferFn = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);
// XGetGeometry, from the X library the GL already loaded.
using GetGeometryFn = int (*)(void* display, unsigned long drawable, unsigned long* root, int* x, int* y,
                              unsigned* width, unsigned* height, unsigned* border, unsigned* depth);

constexpr int kGlxScreen = 0x800C;

bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + length, name)) {
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// The first of the libraries already in the process. Only those: loading one
// here would bring a second GL or X library beside the one SDL chose. The
// handle is kept, so the library and the entry points found in it stay.
void* LoadedLibrary(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (void* library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) return library;
  return nullptr;
}

template <typename Fn>
Fn Symbol(void* library, const char* name) {
  return library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
}

struct Glx {
  GetCurrentDisplayFn currentDisplay = nullptr;
  GetCurrentDrawableFn currentDrawable = nullptr;
  GetCurrentContextFn currentContext = nullptr;
  QueryContextFn queryContext = nullptr;
  QueryExtensionsStringFn extensions = nullptr;
  GetProcAddressFn procAddress = nullptr;
  CopySubBufferFn copySubBuffer = nullptr;
  GetGeometryFn getGeometry = nullptr;
  GetCurrentContextFn eglCurrentContext = nullptr;
  // The display and context last checked for the extension, and the answer.
  void* checkedDisplay = nullptr;
  void* checkedContext = nullptr;
  bool canCopy = false;
};

// The entry points found so far. A library not found is looked for again at
// the next call (the GL may load it later), which costs a failed dlopen: the
// X library is looked for only once a GLX context is current, EGL's only
// when asked which window system is current.
Glx& Entry() {
  static Glx glx;
  if (!glx.currentContext) {
    // GLVND's GLX library, else a GL library that holds GLX itself.
    if (void* library = LoadedLibrary({"libGLX.so.0", "libGL.so.1"})) {
      glx.currentDisplay = Symbol<GetCurrentDisplayFn>(library, "glXGetCurrentDisplay");
      glx.currentDrawable = Symbol<GetCurrentDrawableFn>(library, "glXGetCurrentDrawable");
      glx.queryContext = Symbol<QueryContextFn>(library, "glXQueryContext");
      glx.extensions = Symbol<QueryExtensionsStringFn>(library, "glXQueryExtensionsString");
      glx.procAddress = Symbol<GetProcAddressFn>(library, "glXGetProcAddressARB");
      glx.currentContext = Symbol<GetCurrentContextFn>(library, "glXGetCurrentContext");
    }
  }
  return glx;
}

bool GlxCurrent(const Glx& glx) { return glx.currentContext && glx.currentContext(); }

// The current display and drawable when the box can be shown there.
bool Current(Glx& glx, void*& display, unsigned long& drawable) {
  if (!GlxCurrent(glx)) return false;
  if (!glx.getGeometry) glx.getGeometry = Symbol<GetGeometryFn>(LoadedLibrary({"libX11.so.6"}), "XGetGeometry");
  if (!glx.currentDisplay || !glx.currentDrawable || !glx.queryContext || !glx.extensions || !glx.procAddress ||
      !glx.getGeometry)
    return false;
  display = glx.currentDisplay();
  drawable = glx.currentDrawable();
  void* context = glx.currentContext();
  if (!display || drawable == 0 || !context) return false;
  if (display != glx.checkedDisplay || context != glx.checkedContext) {
    // The entry point exists whatever the server offers: only the screen's
    // own list says whether calling it is allowed.
    int screen = 0;
    glx.queryContext(display, context, kGlxScreen, &screen);
    glx.canCopy = HasExtension(glx.extensions(display, screen), "GLX_MESA_copy_sub_buffer");
    if (glx.canCopy && !glx.copySubBuffer)
      glx.copySubBuffer = reinterpret_cast<CopySubBufferFn>(
          glx.procAddress(reinterpret_cast<const unsigned char*>("glXCopySubBufferMESA")));
    glx.canCopy = glx.canCopy && glx.copySubBuffer;
    glx.checkedDisplay = display;
    glx.checkedContext = context;
  }
  return glx.canCopy;
}

// The entry points are shared by every thread that draws.
std::mutex& EntryMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

GlWindowSystem CurrentGlWindowSystem() {
  std::lock_guard<std::mutex> lock(EntryMutex());
  Glx& glx = Entry();
  if (GlxCurrent(glx)) return GlWindowSystem::Glx;
  if (!glx.eglCurrentContext)
    glx.eglCurrentContext = Symbol<GetCurrentContextFn>(LoadedLibrary({"libEGL.so.1"}), "eglGetCurrentContext");
  if (glx.eglCurrentContext && glx.eglCurrentContext()) return GlWindowSystem::Egl;
  return GlWindowSystem::None;
}

const char* GlWindowSystemName(GlWindowSystem system) {
  switch (system) {
    case GlWindowSystem::Glx: return "GLX";
    case GlWindowSystem::Egl: return "EGL";
    case GlWindowSystem::None: break;
  }
  return "none";
}

bool CanPresentBackBufferBox() {
  std::lock_guard<std::mutex> lock(EntryMutex());
  Glx& glx = Entry();
  void* display = nullptr;
  unsigned long drawable = 0;
  return Current(glx, display, drawable);
}

bool PresentBackBufferBox(int x, int y, int width, int height) {
  std::lock_guard<std::mutex> lock(EntryMutex());
  Glx& glx = Entry();
  void* display = nullptr;
  unsigned long drawable = 0;
  if (!Current(glx, display, drawable)) return false;
  // A window resized since the frame was laid out has a back buffer of
  // another size: a box beyond the drawable is an X error that ends the
  // program, so only the part inside its present size is copied.
  unsigned long root = 0;
  int left = 0, top = 0;
  unsigned drawableWidth = 0, drawableHeight = 0, border = 0, depth = 0;
  if (!glx.getGeometry(display, drawable, &root, &left, &top, &drawableWidth, &drawableHeight, &border, &depth))
    return false;
  const PixelBox box = ClampPresentBox(x, y, width, height, static_cast<int>(std::min(drawableWidth, 1u << 30)),
                                       static_cast<int>(std::min(drawableHeight, 1u << 30)));
  if (box.width > 0 && box.height > 0) glx.copySubBuffer(display, drawable, box.x, box.y, box.width, box.height);
  return true;
}

PixelBox ClampPresentBox(int x, int y, int width, int height, int drawableWidth, int drawableHeight) {
  // In 64 bits: x + width may not fit an int.
  const long long x1 = std::max<long long>(x, 0), y1 = std::max<long long>(y, 0);
  const long long x2 = std::min<long long>(static_cast<long long>(x) + std::max(width, 0), std::max(drawableWidth, 0));
  const long long y2 =
      std::min<long long>(static_cast<long long>(y) + std::max(height, 0), std::max(drawableHeight, 0));
  if (x2 <= x1 || y2 <= y1) return {};
  return {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1), static_cast<int>(y2 - y1)};
}

}  // namespace platform
