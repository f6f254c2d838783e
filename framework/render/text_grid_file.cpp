// The text pad's file: the whole text, replaced at once.
#include "framework/core/atomic_file.h"
#include "framework/core/core.h"
#include "framework/render/text_grid.h"

bool TextGrid::Save(std::string* error) {
  std::string reason;
  // All of the text, zero bytes included: the pad starts with byte 0, and
  // stopping there would save an empty file.
  if (!WriteFileAtomic(savePath, text, &reason)) {
    CorePrint("(WW) TextGrid: %s not saved: %s\n", savePath.c_str(), reason.c_str());
    if (error) *error = reason;
    return false;
  }
  CorePrint("%s saved\n", savePath.c_str());
  if (error) error->clear();
  return true;
}
