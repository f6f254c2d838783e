// Search box: a filter field over a short list of names, counting what its
// listeners hear.
#include <memory>
#include <string>
#include <vector>

#include "framework/core/ascii_text.h"
#include "framework/widgets/gl_button.h"
#include "framework/widgets/gl_search_box.h"
#include "framework/widgets/gl_text_input.h"
#include "tools/gallery/gallery.h"

namespace {

// Builds a gallery page with a search box above a label of star names. Each text change runs
// Matching again, which rewrites the label and the match count, while submits and clears are only
// counted. One shared count object ties the listeners to the report that prints the totals in the
// dump.
struct SearchCounts {
  long changes = 0;
  long submits = 0;
  long clears = 0;
  long matches = 0;
};

const std::vector<std::string> kNames = {"Altair", "Betelgeuse", "Canopus", "Deneb",  "Fomalhaut",
                                         "Mira",   "Polaris",    "Rigel",   "Sirius", "Vega"};

// The names holding the filter (any case), one a line.
std::string Matching(const std::string& filter, long& count) {
  // Both sides are lowercased, so "RI" finds Polaris, Rigel and Sirius and sets count to 3. An
  // empty filter is found at position 0 of each name, so the whole list comes back.
  const std::string needle = AsciiLower(filter);
  std::string out;
  count = 0;
  for (const std::string& name : kNames) {
    if (AsciiLower(name).find(needle) == std::string::npos) continue;
    out += name + "\n";
    ++count;
  }
  return out;
}

void BuildSearch(GalleryPage& page) {
  // Shared ownership keeps the counts alive after this function returns, since the listeners and
  // the report hold copies of the pointer.
  auto counts = std::make_shared<SearchCounts>();
  GLSearchBox* box = page.Add<GLSearchBox>("box", "Search box (Enter submits)", 0.04, 0.10, 0.96, 0.20);
  box->placeholder = "Filter the stars";
  GLLabel* list = page.Add<GLLabel>("list", "Matching names", 0.04, 0.30, 0.96, 0.95);
  list->hAlign = 0;
  list->vAlign = 1;
  list->fontSize = 20;
  list->fitFontToHeight = false;
  list->drawBorder = true;
  // Fills the list before the listener is added, so matches starts at 10 while changes is still 0.
  list->text = Matching("", counts->matches);
  box->changeListeners.push_back([counts, list](const std::string& text) {
    ++counts->changes;
    list->text = Matching(text, counts->matches);
  });
  box->submitListeners.push_back([counts](const std::string&) { ++counts->submits; });
  box->clearListeners.push_back([counts] { ++counts->clears; });
  page.Track("box.input", box->input);
  page.Track("box.clear", box->clearButton);
  page.Report("box", [box, counts] {
    return GalleryInt("len", static_cast<long>(box->GetText().size())) +
           GalleryInt("focused", box->input && box->input->focused ? 1 : 0) + GalleryInt("changes", counts->changes) +
           GalleryInt("submits", counts->submits) + GalleryInt("clears", counts->clears) +
           GalleryInt("matches", counts->matches);
  });
}

}  // namespace

GALLERY_FAMILY(55, "search", "Search box", BuildSearch);
