#pragma once
// Emptying a folder without ever leaving it through a symbolic link.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class EmptyFolderOutcome {
  Emptied,       // the folder was listed to the end (entries may still have failed)
  Missing,       // nothing there (also a link that points nowhere)
  NotDirectory,  // a file, or a link to one
  SymbolicLink,  // a link to a folder: refused, nothing behind it is touched
  ScanFailed,    // the folder could not be opened or listed
};

struct RemovalFailure {
  std::string path;
  std::string reason;
};

struct EmptyFolderResult {
  EmptyFolderOutcome outcome = EmptyFolderOutcome::Missing;
  uint64_t removed = 0;                  // files, links and folders deleted
  std::vector<RemovalFailure> failures;  // entries that could not be deleted
  std::string scanError;                 // why the folder could not be listed (ScanFailed)
};

// Deletes everything below `folder`; the folder itself stays. Links met inside
// are deleted as links, never followed; sub-folders are opened relative to
// their parent without following links, so a folder swapped for a link while
// the deletion runs is refused, not entered. A failed entry does not stop the
// rest; a folder that could not be emptied because something inside it failed
// is not reported again.
EmptyFolderResult EmptyFolder(const std::string& folder);

}  // namespace platform
