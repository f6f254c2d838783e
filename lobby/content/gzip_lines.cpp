#include "lobby/content/gzip_lines.h"

#include <algorithm>

#include <zlib.h>

#include "platform/regular_file.h"

namespace palvestrine {

GzipLines::~GzipLines() {
  if (file_) gzclose(static_cast<gzFile>(file_));
}

bool GzipLines::Open(const std::filesystem::path& path, std::string& error) {
  int fd = -1;
  if (platform::OpenRegularFileForReading(path.string(), &fd, &error) != platform::FileOpenStatus::kOpened)
    return false;
  file_ = gzdopen(fd, "rb");
  if (file_) return true;
  platform::CloseFile(fd);
  return false;
}

bool GzipLines::Next(std::string& line) {
  for (;;) {
    const auto feed = pending_.find('\n', scanned_);
    if (feed != std::string::npos) {
      line.assign(pending_, pos_, feed - pos_);
      pos_ = scanned_ = feed + 1;
      return true;
    }
    scanned_ = pending_.size();
    if (ended_ || !file_) {
      // The last line without a line feed counts, unless the stream broke
      // off or hit the cap inside it.
      if (pos_ == pending_.size() || !damage_.empty() || capped_) return false;
      line.assign(pending_, pos_);
      pos_ = scanned_ = pending_.size();
      return true;
    }
    pending_.erase(0, pos_);
    scanned_ -= pos_;
    pos_ = 0;
    Fill();
  }
}

void GzipLines::Fill() {
  const gzFile file = static_cast<gzFile>(file_);
  char buffer[16384];
  const std::size_t room = maxTotal_ - total_;
  if (room == 0) {
    // One byte more tells a file of exactly the cap from a larger one.
    char probe;
    if (gzread(file, &probe, 1) == 1) capped_ = true;
    ended_ = true;
    return;
  }
  const int n = gzread(file, buffer, static_cast<unsigned>(std::min(room, sizeof buffer)));
  if (n > 0) {
    pending_.append(buffer, static_cast<std::size_t>(n));
    total_ += static_cast<std::size_t>(n);
    return;
  }
  // A stream that ends early reads as a short end of file; zlib keeps the
  // reason (Z_BUF_ERROR "unexpected end of file") for gzerror.
  int code = Z_OK;
  const char* reason = gzerror(file, &code);
  if (n < 0 || (code != Z_OK && code != Z_STREAM_END)) damage_ = (reason && *reason) ? reason : "read error";
  ended_ = true;
}

}  // namespace palvestrine
