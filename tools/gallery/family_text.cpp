// Text: a one-line input, a password input and a multi-line area with colour
// markup and a bound scroll bar.
#include <memory>

#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/gl_text_area.h"
#include "framework/widgets/gl_text_input.h"
#include "tools/gallery/gallery.h"

namespace {

// Wires two text inputs and a text area to the dump, with listeners that count events on the plain
// input and the area. Caret turns the raw selection fields of those two into an ordered range.
// Each of them has its own Counts object, shared between its listeners and its report.
struct Counts {
  long changes = 0;
  long clipboard = 0;
  long submits = 0;
};

// A negative anchor or end means no selection, and both reported ends then equal the caret.
// Otherwise the ends are sorted, because a selection made backwards has its end before its anchor:
// anchor 7 and end 3 give sel_start 3 and sel_end 7.
std::string Caret(int caret, int anchor, int end, bool focused) {
  const int s = anchor < 0 || end < 0 ? caret : std::min(anchor, end);
  const int e = anchor < 0 || end < 0 ? caret : std::max(anchor, end);
  return GalleryInt("caret", caret) + GalleryInt("sel_start", s) + GalleryInt("sel_end", e) +
         GalleryInt("focused", focused ? 1 : 0);
}

void BuildText(GalleryPage& page) {
  auto counts = std::make_shared<Counts>();
  GLTextInput* input = page.Add<GLTextInput>("input", "Text input (Enter submits)", 0.04, 0.10, 0.96, 0.19);
  input->onChange.push_back([counts](std::string) { ++counts->changes; });
  input->onClipboard.push_back([counts](std::string) { ++counts->clipboard; });
  input->onSubmit.push_back([counts](std::string) { ++counts->submits; });
  input->onSubmit.push_back(nullptr);  // an empty slot is skipped
  page.Report("input", [input, counts] {
    return GalleryInt("len", static_cast<long>(input->text.size())) +
           Caret(input->cursorPos, input->selectionAnchor, input->selectionEnd, input->focused) +
           GalleryInt("changes", counts->changes) + GalleryInt("clipboard", counts->clipboard) +
           GalleryInt("submits", counts->submits);
  });

  GLTextInput* password = page.Add<GLTextInput>("password", "Password (never copied)", 0.04, 0.28, 0.96, 0.37);
  password->passwordMode = true;
  password->placeholder = "Password";
  // Only the length and the focus are reported here; neither the text nor the caret goes into the
  // dump.
  page.Report("password", [password] {
    return GalleryInt("len", static_cast<long>(password->text.size())) +
           GalleryInt("focused", password->focused ? 1 : 0);
  });

  auto* bar = page.Add<GLScrollBarV>("area_bar", "", 0.92, 0.46, 0.96, 0.96);
  GLTextArea* area = page.Add<GLTextArea>("area", "Text area with markup", 0.04, 0.46, 0.91, 0.96);
  area->colorMarkup = 1;
  area->fontSize = 18;
  std::string text = "{yellow}Ostrel{-} text area: {#7fd7ff}colour tags{-} are hidden.\n";
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + (i % 5 == 0 ? " {green}fifth{-}\n" : "\n");
  // Set before the change listener is added below, so the starting text cannot be counted as a
  // change.
  area->SetText(text, false);
  area->SetScrollBar(bar);
  auto areaCounts = std::make_shared<Counts>();
  area->onChange.push_back([areaCounts](std::string) { ++areaCounts->changes; });
  area->onSubmit.push_back([areaCounts](std::string) { ++areaCounts->submits; });
  page.Report("area", [area, areaCounts] {
    return GalleryInt("len", static_cast<long>(area->text.size())) +
           Caret(area->cursorPos, area->selectionAnchor, area->selectionEnd, area->focused) +
           GalleryInt("lines", area->LineCount()) + GalleryInt("first_row", area->firstRow) +
           GalleryInt("changes", areaCounts->changes) + GalleryInt("submits", areaCounts->submits);
  });
}

}  // namespace

// The order 50 puts this window ahead of the search box (55) and the table (60).
GALLERY_FAMILY(50, "text", "Text input and text area", BuildText);
