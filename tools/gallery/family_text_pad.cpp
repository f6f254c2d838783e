// The renderer's character-grid text pad, laid over the widget's rect: click
// it, then type; arrows, Home, End, Page Up and Down move the caret,
// Backspace and Delete erase, Ctrl+S saves ravavaz.txt in the runtime folder.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <filesystem>

#include "framework/core/paths.h"
#include "framework/render/rend.h"
#include "framework/render/text_grid.h"
#include "tools/gallery/fixed_function_widget.h"
#include "tools/gallery/gallery.h"

namespace {

// Shows and edits the text pad that the renderer holds; the widget itself keeps only the result of
// the last save. Pad looks it up anew for each use and gives null when there is no renderer. Scene
// fits the pad to the widget's rect and returns the drawing, and the two event handlers pass keys
// and characters on while the widget has focus.
class TextPadWidget : public FixedFunctionWidget {
 public:
  using FixedFunctionWidget::FixedFunctionWidget;

  TextGrid* Pad() const {
    Rend* rend = Renderer();
    return rend ? rend->textGrid.get() : nullptr;
  }

 protected:
  std::function<void()> Scene(Rend&, const Area& a) override {
    TextGrid* pad = Pad();
    if (!pad) return {};
    // The pad's axes place its top-left corner and size its grid.
    const double leftPx = (a.left + 1) / 2 * a.width;
    const double topPx = (1 - a.top) / 2 * a.height;
    // NDC spans 2 units, so half the NDC width times the window width is the rect in pixels. Only
    // whole cells count, and at least one: with 10-pixel cells, 805 pixels give 80 columns.
    const int columns = std::max(1, static_cast<int>((a.right - a.left) / 2 * a.width / pad->grid.cellWidth));
    const int rows = std::max(1, static_cast<int>((a.top - a.bottom) / 2 * a.height / pad->grid.cellHeight));
    // The grid size goes in as fiftieths counted from 16: 80 columns give 64.5 / 50 = 1.29. The
    // added half keeps the value midway between two counts, away from rounding at the boundary.
    pad->axes = {static_cast<float>(leftPx / a.width), static_cast<float>(topPx / a.height),
                 static_cast<float>((columns - 16 + 0.5) / 50.0), static_cast<float>((rows - 16 + 0.5) / 50.0)};
    pad->caretEnabled = focused;
    // The caret blinks and the pad follows every key.
    const double width = a.width, height = a.height;
    // Holds its own copies of the pixel size, as it runs later, when the renderer reaches this
    // draw.
    return [=] {
      glMatrixMode(GL_PROJECTION);
      glOrtho(0, width, 0, height, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      glColor4f(0.85f, 0.95f, 0.85f, 1.0f);
      pad->Draw();
      // The matrix save around the scene does not cover the current colour, so it is set back to
      // white here.
      glColor4f(1, 1, 1, 1);
    };
  }

 public:
  bool EventKeyPressed(int key, bool, bool ctrl, bool alt) override {
    TextGrid* pad = Pad();
    if (!focused || !pad || alt) return false;
    if (ctrl) {
      if (key != SDLK_s) return false;
      pad->savePath = (std::filesystem::path(Paths::GetRuntimeDir()) / "ravavaz.txt").string();
      saved_ = pad->Save() ? 1 : -1;
      return true;
    }
    switch (key) {
      case SDLK_LEFT: pad->CaretLeft(); break;
      case SDLK_RIGHT: pad->CaretRight(); break;
      case SDLK_UP: pad->CaretUp(); break;
      case SDLK_DOWN: pad->CaretDown(); break;
      case SDLK_HOME: pad->Home(); break;
      case SDLK_END: pad->End(); break;
      case SDLK_PAGEUP: pad->PageUp(); break;
      case SDLK_PAGEDOWN: pad->PageDown(); break;
      case SDLK_BACKSPACE: pad->Backspace(); break;
      case SDLK_DELETE: pad->DeleteAtCaret(); break;
      case SDLK_RETURN:
      case SDLK_KP_ENTER: pad->InsertNewline(); break;
      // Printable keys end up here too; their characters arrive through EventTextInput.
      default: return false;
    }
    return true;
  }

  bool EventTextInput(char c) override {
    TextGrid* pad = Pad();
    if (!focused || !pad) return false;
    const char typed[2] = {c, '\0'};
    pad->InsertChar(typed);
    return true;
  }

  // 0 until the first save, then 1 after a success or -1 after a failure.
  int saved_ = 0;
};

void BuildTextPad(GalleryPage& page) {
  auto* widget = page.Add<TextPadWidget>("pad", "Text pad (click, type; Ctrl+S saves)", 0.03, 0.10, 0.97, 0.97);
  *widget->background = GLColor(0.03f, 0.05f, 0.04f, 1.0f);
  if (TextGrid* pad = widget->Pad()) {
    pad->text = "Character-grid text pad\nArrows, Home, End, Page Up/Down\nBackspace, Delete, Enter\n";
    // The text was replaced directly, so the layout is rebuilt and the caret put at the start
    // before its offset is updated.
    pad->Layout();
    pad->caretColumn = pad->caretRow = pad->left = pad->top = 0;
    pad->UpdateCaretOffset();
  }
  page.Report("pad", [widget] {
    TextGrid* pad = widget->Pad();
    // Without a pad the dump line simply gets no extra keys.
    if (!pad) return std::string();
    return GalleryInt("bytes", static_cast<long>(pad->text.size())) + GalleryInt("offset", pad->caretOffset) +
           GalleryInt("saved", widget->saved_);
  });
}

}  // namespace

GALLERY_FAMILY(210, "textpad", "Text pad", BuildTextPad);
