#pragma once
// Files replaced whole: a reader sees the old content or all of the new one.

#include <string>
#include <string_view>

// Writes `bytes` to a temporary file beside `path` (creating missing folders)
// and moves it over `path`. Returns true when the target now holds the bytes;
// on false the old target is untouched and `error` (when given) says why.
// `mode` is the new file's permission bits (less the umask).
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     unsigned mode = 0666);

// Removes from `folder` the temporary files of writes above that never
// finished (the program was killed part-way) and are older than
// `minAgeSeconds`, so that a write still under way in another run is left
// alone. Links are removed, never followed.
void RemoveAtomicWriteLeftovers(const std::string& folder, double minAgeSeconds = 60.0);

// A file or folder written in steps (a download, an extraction, a dump) that
// takes its target's name only when complete. It is made beside the target
// under a fresh temporary name, "<target name>.part-XXXXXX" (with a leading
// dot when `hidden`); Commit moves it onto the target, and one that is
// discarded, or dropped without a commit, is removed. Nothing is flushed to
// disk: for whole buffers that must survive a crash, use WriteFileAtomic.
// Removes from `folder` the staged paths (below) that a killed run left
// behind: those of the given visibility whose newest write, theirs or that
// of a file directly inside them, is older than `minAgeSeconds`, so that one
// still being written by another run stays. Links are removed, never followed.
void RemoveStagedLeftovers(const std::string& folder, bool hidden, double minAgeSeconds);

class StagedPath {
 public:
  enum class Kind { File, Folder };

  // Creates the temporary file (open for writing, owner-only) or folder; the
  // target's folder must exist. Ok() tells whether it was made.
  explicit StagedPath(const std::string& target, Kind kind = Kind::File, bool hidden = false);
  ~StagedPath();
  StagedPath(const StagedPath&) = delete;
  StagedPath& operator=(const StagedPath&) = delete;

  bool Ok() const { return !temp_.empty(); }
  // Why the temporary path could not be made, or why the last Commit failed.
  const std::string& Error() const { return error_; }
  const std::string& Target() const { return target_; }
  const std::string& TempPath() const { return temp_; }
  // The staged file's descriptor until it is closed; -1 otherwise.
  int Descriptor() const { return fd_; }
  // Closes the staged file's descriptor (a tool then writes the file by its
  // path); false when the close reported an error.
  bool CloseDescriptor();

  // Moves the staged path onto the target (a file is closed first). For a
  // folder, `entry` (when not empty) names a file inside it that is moved
  // instead, the rest of the folder being removed. On failure the staged path
  // stays, for another try or the discard, and Error() says why.
  bool Commit(const std::string& entry = {});
  // Removes the staged path (a folder with everything in it).
  void Discard();

 private:
  std::string target_;
  std::string temp_;
  std::string error_;
  Kind kind_;
  int fd_ = -1;
};
