/*
 * Finds a process's windows by walking the X window tree from the root, and reads a window's
 * title. Each public function opens its own display connection and closes it before returning, so
 * no X state is kept between calls. Both put in a handler that ignores X errors, and call XSync
 * before restoring the previous one so that late errors still reach the ignoring handler. Xlib has
 * one error handler for the whole process, so another thread that sets its own at the same time
 * would get mixed up with this swap.
 */
#include "tests/support/x_window_lookup.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace test {
namespace {

// A window can vanish between listing it and reading it; Xlib's default
// handler would end the test for that.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Visits a window before its children. `depth` is the number of levels still to descend: started
// with 3 at the root, it reads down to the root's great-grandchildren and stops there.
void Walk(Display* display, Window window, Atom pidAtom, long pid, int depth, std::vector<unsigned long>& found,
          std::string* seen) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    // Xlib hands 32-bit properties over as longs.
    const long owner = *reinterpret_cast<const long*>(data);
    if (type == XA_CARDINAL && format == 32 && count == 1 && owner == pid) found.push_back(window);
    if (seen) *seen += " " + std::to_string(window) + ":" + std::to_string(owner);
    XFree(data);
  } else if (seen) {
    // Without a readable process id the window is noted by its title instead, which only serves
    // the error text.
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      *seen += " " + std::to_string(window) + ":\"" + name + "\"";
      XFree(name);
    }
  }
  if (depth == 0) return;
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int childCount = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &childCount)) return;
  for (unsigned int i = 0; i < childCount; ++i) Walk(display, children[i], pidAtom, pid, depth - 1, found, seen);
  // Freed only after the loop, since the recursion takes its windows from this array.
  if (children) XFree(children);
}

}  // namespace

std::vector<unsigned long> WindowsOfProcess(long pid, std::string* error) {
  std::vector<unsigned long> found;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    if (error) *error = "cannot open the display";
    return found;
  }
  XErrorHandler previous = XSetErrorHandler(IgnoreError);
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  // Top-level windows, and their children in case a window manager reparents.
  std::string seen;
  Walk(display, DefaultRootWindow(display), pidAtom, pid, 3, found, error ? &seen : nullptr);
  XSync(display, False);
  XSetErrorHandler(previous);
  // Written only when nothing was found; after a success `error` keeps what the caller had in it.
  // The display's name must be read before the connection closes.
  if (error && found.empty()) *error = "windows seen on " + std::string(XDisplayString(display)) + ":" + seen;
  XCloseDisplay(display);
  return found;
}

std::string WindowTitle(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return "";
  XErrorHandler previous = XSetErrorHandler(IgnoreError);
  std::string title;
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    // Copied into the string before Xlib's buffer is freed.
    title = name;
    XFree(name);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return title;
}

}  // namespace test
