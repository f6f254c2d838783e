#pragma once
// A folder's entries, sub-folders and files as sorted path lists and as
// newline-joined text.

#include <set>
#include <string>
#include <vector>

class DirectoryListing {
 public:
  std::string root = ".";
  // Extensions with their dot (".png"); applied to files of a recursive listing
  // when `filter` is set.
  std::set<std::string> extensions;
  std::vector<std::string> entries;
  std::vector<std::string> subdirectories;
  std::vector<std::string> files;
  // List the whole tree instead of the root's own entries.
  bool recursive = false;
  bool filter = false;

  // Fills the three lists anew. "" on success, "Error, path not found: '<root>'"
  // when nothing exists at the root, or a text saying why the root could not be
  // listed (a file, an unreadable folder).
  std::string Scan();
  void CollectEntries();
  void CollectSubdirectories();
  void CollectFiles();

  std::string GetEntriesText() const;
  std::string GetSubdirectoriesText() const;
  std::string GetFilesText() const;
};
