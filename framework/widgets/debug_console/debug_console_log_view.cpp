// The console's log area: the visible entries in columns (time, frame, level,
// category, message), one batched text draw per colour, the text runs cached
// until the slice, the columns or the area change.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/widgets/debug_console/debug_console_window.h"
#include "framework/widgets/gl_button.h"
#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/gl_text_area.h"

namespace {

// Indexed by the clamped log level, 0 to 5; the level tag and the message of a row share the
// colour.
const GLColor kLevelColours[6] = {
    {0.54f, 0.56f, 0.6f, 1.0f}, {0.46f, 0.72f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, 0.84f, 0.35f, 1.0f}, {1.0f, 0.41f, 0.41f, 1.0f}, {1.0f, 0.19f, 0.19f, 1.0f},
};

// A toggle that does not exist counts as switched on.
bool Shown(const GLToggleButton* toggle) { return !toggle || toggle->checked; }

}  // namespace

// Works in screen units with y up, where 2 / W and 2 / H are one pixel. Each call draws the frame,
// derives the row grid, updates the scroll bar, picks the slice of entries and rebuilds the text
// runs only if something they depend on has changed; the batches at the end are drawn either way.
void DebugConsoleWindow::DrawLogView(double offsetX, double offsetY) {
  Rend* rend = Renderer();
  if (!logView || !logView->backgroundColor || !logView->borderColor || !rend || !rend->Font) return;
  TTF& font = *rend->Font;
  const double W = ScreenWidth(), H = ScreenHeight();
  double left, top, right, bottom;
  GetChildRect(logView, left, top, right, bottom);
  left += offsetX;
  right += offsetX;
  top += offsetY;
  bottom += offsetY;
  // With y up, an empty area has top <= bottom. Leaving here is still harmless to later draws
  // because the stencil test is not on yet.
  if (right <= left || top <= bottom) return;
  const auto F = [](double v) { return static_cast<float>(v); };
  rend->FillRect(F(left), F(top), F(right), F(bottom), logView->backgroundColor.get());
  rend->DrawPolyline({{F(left), F(top)}, {F(right), F(top)}, {F(right), F(bottom)}, {F(left), F(bottom)}},
                     logView->borderColor.get(), static_cast<float>(logView->borderWidth), true);
  // Stays on until the last line of the method; a return added in between would leave the test on
  // for whatever is drawn next.
  rend->SetStencilTest(true);
  rend->SetStencilClip(F(left), F(top), F(right), F(bottom));

  const int q = logView->fontSize < 1 ? 15 : logView->fontSize;
  const double cw = std::max(font.GetCellWidth(q), 1), ch = std::max(font.GetCellHeight(q), 1);
  const double m = logView->margin;
  // Height of one row. With H = 1000, a 20 pixel cell and a spacing of 1.2 it is 0.048; the lower
  // bound of 10 / H (five pixels) keeps the division below away from zero.
  const double v = std::max(2.0 * ch / H * logView->lineSpacing, 10.0 / H);
  const double usable = (top - bottom) - 2.0 * m / H;
  // Margins larger than the area make usable negative; the tiny minimum turns that into 0 rows,
  // which is raised to 1 where a count is needed.
  const int rows = static_cast<int>(std::floor(std::max(usable, 1e-9) / v));
  const int n = static_cast<int>(model.visibleEntries.size());

  if (scrollBar) {
    // The thumb shows the share of entries that fit: 30 rows of 240 give 0.125 and a page step of
    // 0.1125. Both maxima guard against zero rows and an empty log.
    scrollBar->thumbFraction = std::clamp(static_cast<double>(std::max(rows, 1)) / std::max(n, 1), 0.03, 1.0);
    scrollBar->pageStep = std::clamp(0.9 * scrollBar->thumbFraction, 0.01, 1.0);
    // Position 0 is the newest end. Auto-scroll returns there on each draw, except while the user
    // holds the bar.
    if (!scrollBar->dragging && !scrollBar->pressed && Shown(autoScrollToggle)) scrollBar->position = 0.0;
    scrollBar->ClampValues();
  }

  if (n < 1) {
    if (logView->placeholderColor)
      font.DrawText("No log messages", F(left + m / W), F(top - m / H - v / 2.0), 0.02f, q,
                    logView->placeholderColor.get());
  } else {
    const int visibleRows = std::max(rows, 1);
    int first = std::max(n - visibleRows, 0);
    if (autoScrollToggle && !autoScrollToggle->checked) {
      const double p = scrollBar ? std::clamp(scrollBar->position, 0.0, 1.0) : 0.0;
      // Position 0 keeps the last page and 1 reaches the oldest entry: with 240 entries and 30
      // rows first starts at 210, and position 0.5 makes it 105.
      first = std::clamp(static_cast<int>(std::lround(first * (1.0 - p))), 0, first);
    }
    const int end = std::min(first + visibleRows, n);
    const bool showTime = Shown(timeToggle), showLevel = Shown(levelToggle), showCategory = Shown(categoryToggle);
    const std::array<double, 4> area{left, top, right, bottom};
    // The revision belongs to the key because first and end can stay the same while the entries
    // between them differ.
    bool same = layoutRevision == model.revision && layoutFirst == first && layoutEnd == end && layoutFontSize == q &&
                layoutShowTime == showTime && layoutShowLevel == showLevel && layoutShowCategory == showCategory;
    // The area includes the offsets, so moving the window rebuilds the runs; the tolerance ignores
    // rounding noise.
    for (size_t i = 0; same && i < 4; ++i) same = std::fabs(layoutRect[i] - area[i]) <= 1e-9;
    if (!same) {
      layoutRevision = model.revision;
      layoutFirst = first;
      layoutEnd = end;
      layoutFontSize = q;
      layoutShowTime = showTime;
      layoutShowLevel = showLevel;
      layoutShowCategory = showCategory;
      layoutRect = area;
      timeRuns.clear();
      frameRuns.clear();
      categoryRuns.clear();
      for (auto& list : levelRuns) list.clear();
      for (auto& list : messageRuns) list.clear();
      const double a = 2.0 * cw / W;
      const double x0 = left + m / W;
      // Starts half a row below the margin and goes down one row per entry.
      double y = top - m / H - v / 2.0;
      for (int i = first; i < end; ++i, y -= v) {
        const Log::Entry& e = model.visibleEntries[static_cast<size_t>(i)];
        double x = x0;
        if (showTime) {
          char stamp[32];
          std::snprintf(stamp, sizeof stamp, "[%9.3f] ", e.seconds);
          timeRuns.push_back({stamp, F(x), F(y)});
          // The stamp is 12 characters up to 99999.999 seconds: two brackets, nine for the number
          // and a space.
          x = x0 + 12.0 * a;
        }
        const std::string frame = "[F" + std::to_string(e.frame) + "] ";
        frameRuns.push_back({frame, F(x), F(y)});
        // "[F1234] " fills the 8 cells exactly; a longer frame number pushes the rest of its own
        // row to the right.
        x += static_cast<double>(std::max<size_t>(frame.size(), 8)) * a;
        const size_t lv = static_cast<size_t>(std::clamp(static_cast<int>(e.level), 0, 5));
        if (showLevel) {
          levelRuns[lv].push_back({"[" + std::string(Log::LevelName(e.level)) + "] ", F(x), F(y)});
          x += 10.0 * a;
        }
        if (showCategory) {
          std::string category = "[" + e.category + "] ";
          // The 20 characters kept include the opening bracket, so a category longer than 19 is
          // cut to 19, and with "] " the tag is 22 again, the width of the column.
          if (category.size() > 22) category = category.substr(0, 20) + "] ";
          categoryRuns.push_back({category, F(x), F(y)});
          x += static_cast<double>(std::max<size_t>(category.size(), 22)) * a;
        }
        std::string message = e.message;
        // Braces become spaces one for one, so the length compared with k below is unchanged.
        std::replace(message.begin(), message.end(), '{', ' ');
        std::replace(message.begin(), message.end(), '}', ' ');
        // Number of cells left up to the right margin: 1.0 of width at 0.016 per cell gives 62. It
        // never drops below 12, even when the columns before it have used up the row.
        long k = static_cast<long>(std::floor((right - x - m / W) / a));
        if (k < 13) k = 12;
        if (message.size() > static_cast<size_t>(k)) message.resize(static_cast<size_t>(k));
        messageRuns[lv].push_back({message, F(x), F(y)});
      }
    }
    const GLColor timeColour(0.5f, 0.84f, 1.0f, 1.0f), frameColour(0.75f, 0.66f, 1.0f, 1.0f),
        categoryColour(0.47f, 0.88f, 0.56f, 1.0f);
    // Outside the rebuild branch, so an unchanged view reuses the cached runs.
    font.DrawTextBatch(timeRuns, q, &timeColour);
    font.DrawTextBatch(frameRuns, q, &frameColour);
    font.DrawTextBatch(categoryRuns, q, &categoryColour);
    for (size_t lv = 0; lv < 6; ++lv) {
      font.DrawTextBatch(levelRuns[lv], q, &kLevelColours[lv]);
      font.DrawTextBatch(messageRuns[lv], q, &kLevelColours[lv]);
    }
  }
  rend->SetStencilTest(false);
}
