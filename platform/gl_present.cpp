#include "platform/gl_present.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The GLX entry points, reached by name so that nothing links against X11:
// a window on another window system cannot present a box.
using GetCurrentDisplayFn = void* (*)();
using GetCurrentDrawableFn = unsigned long (*)();
using GetCurrentContextFn = void* (*)();
using QueryContextFn = int (*)(void* display, void* context, int attribute, int* value);
using QueryExtensionsStringFn = const char* (*)(void* display, int screen);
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

struct Glx {
  bool looked = false;
  GetCurrentDisplayFn currentDisplay = nullptr;
  GetCurrentDrawableFn currentDrawable = nullptr;
  GetCurrentContextFn currentContext = nullptr;
  QueryContextFn queryContext = nullptr;
  QueryExtensionsStringFn extensions = nullptr;
  CopySubBufferFn copySubBuffer = nullptr;
  GetGeometryFn getGeometry = nullptr;
  // The display and context last checked for the extension, and the answer.
  void* checkedDisplay = nullptr;
  void* checkedContext = nullptr;
  bool canCopy = false;
};

Glx& Entry(GlProcLookup lookup) {
  static Glx glx;
  if (!glx.looked && lookup) {
    glx.looked = true;
    glx.currentDisplay = reinterpret_cast<GetCurrentDisplayFn>(lookup("glXGetCurrentDisplay"));
    glx.currentDrawable = reinterpret_cast<GetCurrentDrawableFn>(lookup("glXGetCurrentDrawable"));
    glx.currentContext = reinterpret_cast<GetCurrentContextFn>(lookup("glXGetCurrentContext"));
    glx.queryContext = reinterpret_cast<QueryContextFn>(lookup("glXQueryContext"));
    glx.extensions = reinterpret_cast<QueryExtensionsStringFn>(lookup("glXQueryExtensionsString"));
    glx.copySubBuffer = reinterpret_cast<CopySubBufferFn>(lookup("glXCopySubBufferMESA"));
    // Only a library already in the process: loading one here would
    // bring a second X library beside the GL's own.
    if (void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
      glx.getGeometry = reinterpret_cast<GetGeometryFn>(dlsym(x11, "XGetGeometry"));
  }
  return glx;
}

// The current display and drawable when the box can be shown there.
bool Current(Glx& glx, void*& display, unsigned long& drawable) {
  if (!glx.currentDisplay || !glx.currentDrawable || !glx.currentContext || !glx.queryContext || !glx.extensions ||
      !glx.copySubBuffer || !glx.getGeometry)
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
    glx.checkedDisplay = display;
    glx.checkedContext = context;
  }
  return glx.canCopy;
}

}  // namespace

bool CanPresentBackBufferBox(GlProcLookup lookup) {
  if (!lookup) return false;
  Glx& glx = Entry(lookup);
  void* display = nullptr;
  unsigned long drawable = 0;
  return Current(glx, display, drawable);
}

bool PresentBackBufferBox(GlProcLookup lookup, int x, int y, int width, int height) {
  if (!lookup) return false;
  Glx& glx = Entry(lookup);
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
