// The labels: alignments, wrapping, a title style and a focused outline.
#include "framework/render/theme.h"
#include "tools/gallery/gallery.h"

namespace {

// Stacks four labels of equal width, each showing other settings. The alignment numbers can be
// read off the captions: `hAlign` 1 is centred and 2 is right, `vAlign` 1 is top.
void BuildLabels(GalleryPage& page) {
  GLLabel* plain = page.Add<GLLabel>("plain", "Plain label, left and middle", 0.04, 0.10, 0.96, 0.22);
  plain->text = "The quick brown fox";
  plain->drawBorder = true;
  GLLabel* right = page.Add<GLLabel>("right", "Right, top, background", 0.04, 0.32, 0.96, 0.44);
  right->text = "Right aligned";
  right->hAlign = 2;
  right->vAlign = 1;
  right->drawBackground = true;
  GLLabel* wrapped = page.Add<GLLabel>("wrapped", "Word wrap, three lines at most", 0.04, 0.54, 0.96, 0.74);
  wrapped->text = "A longer text that the label wraps at blanks to the width it has, and cuts after three lines.";
  wrapped->wordWrap = true;
  wrapped->maxLines = 3;
  wrapped->fontSize = 14;
  // Keeps the font at the size set above instead of fitting it to the label's height, so the
  // wrapping is shown at a known size.
  wrapped->fitFontToHeight = false;
  wrapped->drawBorder = true;
  GLLabel* lines = page.Add<GLLabel>("lines", "Two lines, centred", 0.04, 0.84, 0.96, 0.98);
  // The break comes from the newline in the text; word wrap is not switched on here.
  lines->text = "first line\nsecond line";
  lines->hAlign = 1;
  lines->drawBackground = true;
  page.Report("plain", [plain] { return GalleryInt("focused", plain->focused ? 1 : 0); });
}

}  // namespace

GALLERY_FAMILY(10, "labels", "Labels", BuildLabels);
