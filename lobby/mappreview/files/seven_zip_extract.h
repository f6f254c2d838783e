#pragma once
// Extraction through an external 7-Zip tool, for map archives that are not
// zip files. The tool runs from an argument vector with a time limit; what
// it writes is watched against the size caps and checked afterwards like zip
// entries (no links, nothing but plain files and folders).

#include <functional>
#include <string>
#include <vector>

#include "lobby/downloads/seven_zip_listing.h"
#include "lobby/mappreview/files/zip_reader.h"

namespace palvestrine {

struct SevenZipRun {
  std::string tool;  // full path of 7zr, 7z or 7za
  std::string archive;
  std::string outputFolder;  // fresh and empty, owned by this extraction
  // The entries to unpack, as the listing names them; empty: every one.
  std::vector<std::string> entries;
  double seconds = 300.0;
  ArchiveLimits limits;
  // True ends the tool at once (the program is closing); unset: never.
  std::function<bool()> cancelled;
};

// The 7-Zip tool: the tools folder beside the program, the program's own
// folder, then the absolute PATH entries (never the current folder). Empty
// when there is none.
std::string FindSevenZipExecutable();

// True when the tool ended with exit code 0 and its output passed the
// checks; otherwise false with `error` set.
bool RunSevenZipExtract(const SevenZipRun& run, std::string& error);

// What the tool's listing declares of an archive, before anything is
// unpacked: false with `error` set when it cannot be listed.
bool ListSevenZipArchive(const SevenZipRun& run, std::vector<SevenZipListedEntry>& entries, std::string& error);

}  // namespace palvestrine
