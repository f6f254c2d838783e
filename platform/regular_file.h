#pragma once
// Files that the user, another program or the network controls: opened only
// when they are regular files (a FIFO or a device at the path never blocks
// the caller), read with a size cap, every failure told apart from absence.
// Files the program writes for itself (logs) are owner-only and never written
// through a link.

#include <cstddef>
#include <cstdint>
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

// As above, and also kFailed when the file holds more than `maxBytes`; on
// kOpened `*size` is its size.
FileOpenStatus OpenRegularFileUpTo(const std::string& path, std::uint64_t maxBytes, int* fd, std::uint64_t* size,
                                   std::string* error = nullptr);

// Exactly `length` bytes at `offset` of the open file `fd`; false when they
// are not all there or the read fails.
bool ReadFileAt(int fd, std::uint64_t offset, void* out, std::size_t length);

// Writes all `length` bytes to `fd`, resuming after interruptions and short
// writes. False on failure, with errno saying why.
bool WriteFully(int fd, const void* data, std::size_t length);

// Closes a descriptor handed out here; false (errno says why) when the close
// reported a failed write.
bool CloseFile(int fd);

// Sets the permission bits of the open file `fd`; false with the reason in
// `error` when that fails.
bool SetFileMode(int fd, unsigned mode, std::string* error);

// Size and modification time (nanoseconds since the epoch) of the regular file
// at `path`, links followed; false when there is none.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
};
bool RegularFileStamp(const std::string& path, FileStamp* stamp);

// Which regular file a name leads to: the names of one file (hard links)
// give the same.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the regular file at `path`, a link followed only when
// `followLink`; false when there is none.
bool RegularFileIdentity(const std::string& path, bool followLink, FileIdentity* identity);

enum class FileCreateStatus {
  kCreated,
  kExists,  // something (a file, a link, a folder) already has the name
  kFailed,
};

// Creates a new owner-only file at `path` for writing: never through a link,
// never over anything already there. On kCreated `*fd` is the open,
// close-on-exec descriptor; otherwise -1 and `error` (when given) says why.
FileCreateStatus CreateNewPrivateFile(const std::string& path, int* fd, std::string* error = nullptr);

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
