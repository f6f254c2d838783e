#pragma once
// The widget gallery (ostrel-gallery): one framework window per widget
// family, every widget live and labelled, and a layout dump on standard
// output that player-style tests read (tests/support/layout_lines.h).
//
// Adding a family: write one file tools/gallery/family_<name>.cpp holding a
// function that fills a GalleryPage, and register it in that same file:
//
//   namespace {
//   void BuildSliders(GalleryPage& page) {
//     auto* s = page.Add<GLSlider>("volume", "Volume", 0.05, 0.10, 0.95, 0.20);
//     page.Report("volume", [s] { return GalleryValue("value", s->value); });
//   }
//   }  // namespace
//   GALLERY_FAMILY(60, "sliders", "Sliders", BuildSliders);
//
// The number orders the windows (tens are free for new families); the name
// is the family's key in the dump and in --family; the title is the
// window's. No shared list needs editing: the build picks up every file of
// this folder and each file registers itself.
//
// The dump, printed whenever it changes (window pixels, origin top-left):
//   screen gallery w=<px> h=<px>
//   window <family> id=<window id> x= y= w= h=
//   widget <family>.<name> x= y= w= h= [<key>=<integer> ...]
//   caption <family>.<n> x= y= w= h= text_w= text_h= lines= shown= chars=
// A caption's lines are those its box shows, text_w and text_h what they take
// with the label's margins at its font size, shown the characters on them
// and chars those of its whole text (blanks not counted).
// A widget's extra keys come from its Report function (counters, flags,
// values in thousandths through GalleryValue).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/widgets/gl_label.h"
#include "framework/windows/gl_window.h"

class Ostrel;

// " <key>=<value * 1000, rounded>": fractions in the dump's integer form.
std::string GalleryValue(const std::string& key, double value);
// " <key>=<value>".
std::string GalleryInt(const std::string& key, long value);
// " <key>_x=<px> <key>_y=<px>": an NDC point of the widget's window in
// window pixels (origin top-left), e.g. a thumb's centre for a pointer.
std::string GalleryPoint(const GLChildWindow& widget, const std::string& key, double x, double y);

// One family's window while it is built and while the gallery runs.
class GalleryPage {
 public:
  GalleryPage(std::string family, GLWindow& window)
      : family_(std::move(family)), window_(window), windowId_(window.id) {}

  // The window, while the manager still holds it (see WindowId).
  GLWindow& Window() { return window_; }
  const GLWindow& Window() const { return window_; }
  int WindowId() const { return windowId_; }

  // A widget of the window under the next child id at the scaled rect
  // (fractions of the client area, top-left origin), with a caption label
  // just above it reading `caption`, and a dump line under `name`.
  template <class T, class... Args>
  T* Add(const std::string& name, const std::string& caption, double sx1, double sy1, double sx2, double sy2,
         Args&&... args) {
    if (!caption.empty()) Caption(caption, sx1, sy1 - CaptionHeight(), sx2, sy1);
    const int childId = nextChildId_++;
    T* widget = window_.AddChild<T>(childId, childId, std::forward<Args>(args)...);
    widget->sx1 = sx1;
    widget->sy1 = sy1;
    widget->sx2 = sx2;
    widget->sy2 = sy2;
    Track(name, widget);
    return widget;
  }
  // A plain caption label (a "caption" line of the dump).
  GLLabel* Caption(const std::string& text, double sx1, double sy1, double sx2, double sy2);
  // A widget nested inside another (a panel's child, a splitter's pane): its
  // dump line uses the rect its last drawing stored.
  void Track(const std::string& name, GLChildWindow* widget);
  // Extra dump keys for a tracked widget, e.g. GalleryInt("clicks", n).
  void Report(const std::string& name, std::function<std::string()> state);
  // The height of a caption label as a fraction of the client area.
  static double CaptionHeight() { return 0.07; }

  // The dump lines of this window.
  std::string Dump(const Ostrel& ostrel) const;

 private:
  struct Entry {
    std::string name;
    GLChildWindow* widget = nullptr;
    std::function<std::string()> state;
  };
  std::string family_;
  GLWindow& window_;
  int windowId_ = 0;
  std::vector<Entry> entries_;
  std::vector<GLLabel*> captions_;
  int nextChildId_ = 1;
};

using GalleryBuilder = void (*)(GalleryPage& page);

struct GalleryFamily {
  int order = 0;
  std::string name;
  std::string title;
  GalleryBuilder build = nullptr;
};

// Every registered family, in order.
std::vector<GalleryFamily> GalleryFamilies();

// Registration at static initialisation (see GALLERY_FAMILY).
struct GalleryFamilyRegistrar {
  GalleryFamilyRegistrar(int order, const char* name, const char* title, GalleryBuilder build);
};

#define GALLERY_FAMILY_JOIN2(a, b) a##b
#define GALLERY_FAMILY_JOIN(a, b) GALLERY_FAMILY_JOIN2(a, b)
#define GALLERY_FAMILY(order, name, title, build) \
  static const GalleryFamilyRegistrar GALLERY_FAMILY_JOIN(galleryFamily_, __LINE__)(order, name, title, build)
