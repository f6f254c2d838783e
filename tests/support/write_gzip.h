#pragma once
// Writes a test file gzip-compressed, creating its folders first.

#include <zlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace test {

inline void WriteGzip(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(gzwrite(f, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
  gzclose(f);
}

}  // namespace test
