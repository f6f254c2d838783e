/*
 * Lists folders with an explicit stack of directory iterators, one per open level, instead of
 * recursion. Each entry is read, the iterator is moved on, and then the visitor is called and may
 * keep the walk out of a folder. File system errors become messages and end at most the folder
 * they occur in. WalkFolder and ListFolder share the loop and differ only in whether it descends.
 */
#include "lobby/content/folder_walk.h"

#include <system_error>

#include "framework/core/ascii_text.h"

namespace palvestrine {
namespace {

namespace fs = std::filesystem;

void Note(std::vector<std::string>& messages, const std::string& what, const fs::path& path,
          const std::error_code& ec) {
  messages.push_back(what + path.string() + " (" + ec.message() + ")");
}

// Opens a folder for listing; false (with a note) when it cannot be read.
bool OpenFolder(const fs::path& folder, fs::directory_iterator& it, std::vector<std::string>& messages) {
  std::error_code ec;
  it = fs::directory_iterator(folder, ec);
  if (!ec) return true;
  if (ec == std::errc::no_such_file_or_directory)
    Note(messages, "skipped folder that vanished during the scan: ", folder, ec);
  else
    Note(messages, "cannot read folder: ", folder, ec);
  return false;
}

void Walk(const fs::path& root, const WalkVisitor& visit, std::vector<std::string>& messages, bool recurse) {
  // Tested first so that a missing root leaves no message, which OpenFolder would add.
  if (!PathExists(root)) return;
  std::vector<fs::directory_iterator> stack(1);
  if (!OpenFolder(root, stack.back(), messages)) return;
  while (!stack.empty()) {
    fs::directory_iterator& it = stack.back();
    // A default-constructed iterator is the end marker: this level is done and the walk resumes in
    // its parent.
    if (it == fs::directory_iterator()) {
      stack.pop_back();
      continue;
    }
    // A copy, because the increment below overwrites the entry the iterator refers to.
    const fs::path entry = it->path();
    std::error_code ec;
    // Both kinds are kept: the visitor gets the link's target kind, while the link's own kind
    // decides whether to descend.
    const fs::file_status own = it->symlink_status(ec);
    fs::file_status followed = own;
    if (!ec && fs::is_symlink(own)) followed = fs::status(entry, ec);

    // Step past the entry before visiting it: descending pushes a new level.
    std::error_code stepError;
    it.increment(stepError);
    // The rest of this folder is given up, but the entry already read is still handled below.
    // After the pop, `it` must not be used.
    if (stepError) {
      Note(messages, "stopped reading folder: ", entry.parent_path(), stepError);
      stack.pop_back();
    }

    if (ec) {
      if (fs::is_symlink(own))
        Note(messages, "skipped broken link: ", entry, ec);
      else if (ec == std::errc::no_such_file_or_directory)
        Note(messages, "skipped entry that vanished during the scan: ", entry, ec);
      else
        Note(messages, "skipped unreadable entry: ", entry, ec);
      continue;
    }
    const WalkStep step = visit(entry, followed.type());
    // Not following links to folders keeps a link to a parent from making the walk endless.
    if (recurse && step == WalkStep::Continue && fs::is_directory(followed) && !fs::is_symlink(own)) {
      fs::directory_iterator child;
      // The push may move the stack's elements and leave `it` dangling, so it comes last; the next
      // round fetches the top again.
      if (OpenFolder(entry, child, messages)) stack.push_back(std::move(child));
    }
  }
}

}  // namespace

std::string LowerExtension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // Unlike path::extension, a leading dot counts: ".lua" gives ".lua", not an empty text.
  // "map.tar.GZ" gives ".gz".
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : AsciiLower(name.substr(dot));
}

bool IsHiddenName(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name[0] == '.';
}

bool PathExists(const std::filesystem::path& path) {
  std::error_code ec;
  // Follows links, so a dangling link counts as absent.
  const auto status = fs::status(path, ec);
  return !ec && status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

void WalkFolder(const std::filesystem::path& root, const WalkVisitor& visit, std::vector<std::string>& messages) {
  Walk(root, visit, messages, true);
}

void ListFolder(const std::filesystem::path& folder, const WalkVisitor& visit, std::vector<std::string>& messages) {
  Walk(folder, visit, messages, false);
}

}  // namespace palvestrine
