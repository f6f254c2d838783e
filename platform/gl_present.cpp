#include "platform/gl_present.h"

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
  }
  return glx;
}

// The current display and drawable when the box can be shown there.
bool Current(Glx& glx, void*& display, unsigned long& drawable) {
  if (!glx.currentDisplay || !glx.currentDrawable || !glx.currentContext || !glx.queryContext || !glx.extensions ||
      !glx.copySubBuffer)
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
  if (width > 0 && height > 0) glx.copySubBuffer(display, drawable, x, y, width, height);
  return true;
}

}  // namespace platform
