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
