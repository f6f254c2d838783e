#pragma once
// Another client of the test display, sending the program's window what the
// player's desktop would: keys, a resize, the close button, a paste request.
// Include it after every other header: Xlib's macros (None, Bool, Status)
// break many.

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace test {

// Another client of the display: it sends key presses and releases to the
// window as fast as the server takes them, each key a letter a..z in turn,
// 4 ms apart (SDL takes a press within 2 ms of the same key's release for
// auto-repeat).
class XKeySender {
 public:
  explicit XKeySender(SDL_Window* window) : display(XOpenDisplay(nullptr)) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) target = info.info.x11.window;
    if (display) own = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  }
  ~XKeySender() {
    if (display) XCloseDisplay(display);
  }
  XKeySender(const XKeySender&) = delete;
  XKeySender& operator=(const XKeySender&) = delete;

  bool Ready() const { return display && target != 0; }

  // Queues `count` keys; returns their letters.
  std::string Type(int count) {
    std::string letters;
    for (int i = 0; i < count; ++i, ++sent) {
      const char letter = static_cast<char>('a' + sent % 26);
      letters += letter;
      XEvent event{};
      XKeyEvent& key = event.xkey;
      key.display = display;
      key.window = target;
      key.root = DefaultRootWindow(display);
      key.time = static_cast<Time>(1000 + 4 * sent);
      key.x = key.y = key.x_root = key.y_root = 10;
      key.same_screen = True;
      key.keycode = XKeysymToKeycode(display, static_cast<KeySym>(letter));
      key.type = KeyPress;
      XSendEvent(display, target, False, KeyPressMask, &event);
      key.type = KeyRelease;
      key.time += 1;
      XSendEvent(display, target, False, KeyReleaseMask, &event);
    }
    XSync(display, False);
    return letters;
  }

  void Resize(int width, int height) {
    XResizeWindow(display, target, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
  }

  // What a window manager sends for the close button.
  void Close() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, target, False, NoEventMask, &event);
    XSync(display, False);
  }

  // Asks the clipboard's owner for its text, as a paste elsewhere does.
  void AskClipboard() {
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, "UTF8_STRING", False),
                      XInternAtom(display, "PASTED", False), own, CurrentTime);
    XSync(display, False);
  }

  // The clipboard's answer once it came.
  std::optional<std::string> ClipboardAnswer() {
    XEvent event;
    if (!XCheckTypedWindowEvent(display, own, SelectionNotify, &event)) return std::nullopt;
    if (event.xselection.property == None) return std::string();
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, own, event.xselection.property, 0, 1024, True, AnyPropertyType, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
      text.assign(reinterpret_cast<const char*>(data), items);
      XFree(data);
    }
    return text;
  }

 private:
  Display* display;
  Window target = 0;
  Window own = 0;
  int sent = 0;
};

}  // namespace test
