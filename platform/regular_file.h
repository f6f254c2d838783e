#pragma once
// Files that the user, another program or the network controls: opened only
// when they are regular files (a FIFO or a device at the path never blocks
// the caller), read with a size cap, every failure told apart from absence.
// Files the program writes for itself (logs) are owner-only and never written
// through a link.

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

enum class FileOpenStatus {
  kOpened,
  kMissing,  // nothing at the path (or a dangling link)
  kFailed,   // something is there but cannot be read as a regular file
};

// Opens `path` without blocking, checks with fstat that it is a regular file,
// then makes the descriptor blocking again. On kOpened `*fd` is the open,
// close-on-exec descriptor (the caller closes it); otherwise `*fd` is -1 and
// `error` (when given) says why for kFailed.
FileOpenStatus OpenRegularFileForReading(const std::string& path, int* fd, std::string* error = nullptr);

struct FileContents {
  FileOpenStatus status = FileOpenStatus::kMissing;
  std::string bytes;
  std::string error;  // set for kFailed
};

// Reads the whole regular file at `path`. A file larger than `maxBytes`, a
// read error or anything but a regular file is kFailed.
FileContents ReadRegularFile(const std::string& path, std::size_t maxBytes);

// Creates or truncates (`append` false) or appends to (`append` true) the file
// at `path` for writing: owner-only permissions for a new file, never through
// a symbolic link, and only when what is there is a regular file. Returns
// nullptr and says why in `error` on failure.
std::FILE* OpenPrivateFileForWriting(const std::string& path, bool append, std::string* error = nullptr);

}  // namespace platform
