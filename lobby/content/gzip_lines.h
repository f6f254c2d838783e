#pragma once
// A gzip file read line by line without holding more than one line, up to a
// cap on what it unpacks to: a small "bomb" cannot fill memory.

#include <cstddef>
#include <filesystem>
#include <string>

namespace palvestrine {

class GzipLines {
 public:
  explicit GzipLines(std::size_t maxTotal) : maxTotal_(maxTotal) {}
  ~GzipLines();
  GzipLines(const GzipLines&) = delete;
  GzipLines& operator=(const GzipLines&) = delete;

  // Opens `path`, only when it is a regular file (a FIFO would hold the
  // reader for ever). False with the reason in `error` (maybe empty).
  bool Open(const std::filesystem::path& path, std::string& error);
  // The next whole line (without its line feed); false at the end, after
  // damage or at the cap (see damage() and capped()).
  bool Next(std::string& line);
  // Why the stream broke off; empty when it did not.
  const std::string& damage() const { return damage_; }
  // It unpacks to more than the cap: what is past it was not read.
  bool capped() const { return capped_; }

 private:
  void Fill();

  void* file_ = nullptr;  // the gzFile
  std::size_t maxTotal_;
  std::size_t total_ = 0;
  std::string pending_;  // read but not yet returned from pos_ on
  std::size_t pos_ = 0;
  std::size_t scanned_ = 0;  // no line feed in pending_ before this
  bool ended_ = false;
  bool capped_ = false;
  std::string damage_;
};

}  // namespace palvestrine
