#pragma once
// Walks and listings of content folders that survive what a disk can hold:
// unreadable folders, dangling links, entries that vanish while the walk runs.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace palvestrine {

enum class WalkStep { Continue, SkipContents };

// Called for each entry with its path and its kind (links followed). The
// return value says whether to descend into a directory.
using WalkVisitor = std::function<WalkStep(const std::filesystem::path& entry, std::filesystem::file_type kind)>;

// Visits every entry below `root`, parents before their contents, in the
// order the file system lists each folder; does not descend through links to
// folders. A missing root is skipped silently. A folder that cannot be listed
// and an entry whose kind cannot be read are noted in `messages` and passed
// over; the walk goes on with the next entry.
void WalkFolder(const std::filesystem::path& root, const WalkVisitor& visit, std::vector<std::string>& messages);

// The same for the entries of `folder` only.
void ListFolder(const std::filesystem::path& folder, const WalkVisitor& visit, std::vector<std::string>& messages);

// Lower-cased (ASCII) extension of an entry's file name, dot included; empty
// when none. What the walks tell content files apart by.
std::string LowerExtension(const std::filesystem::path& path);

// Whether the entry's name starts with a dot: a hidden file or folder.
bool IsHiddenName(const std::filesystem::path& path);

// Whether something is at `path` (its status can be read and names a file).
bool PathExists(const std::filesystem::path& path);

}  // namespace palvestrine
