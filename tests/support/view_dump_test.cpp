#include "tests/support/view_dump.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace {

namespace fs = std::filesystem;

// Writes one file as the program does: beside it, then renamed over it.
void Replace(const fs::path& file, const std::string& content) {
  const fs::path staged = file.string() + ".part";
  test::WriteFile(staged, content);
  fs::rename(staged, file);
}

// Frame n of the dump and of its texts: an area and a text named "fn".
std::string DumpOf(int n) { return "area f" + std::to_string(n) + " 0 0 0 0\nframe " + std::to_string(n) + "\n"; }
std::string TextsOf(int n) { return "text 0 0 0 0 f" + std::to_string(n) + "\nframe " + std::to_string(n) + "\n"; }

// Frames rewritten as fast as the program may: the dump renamed into place,
// then its texts. Each read frame's area and text must name the same frame.
TEST(ViewDump, AFrameIsNeverReadHalfFromTheNextOne) {
  test::TempDir dir;
  const fs::path dump = dir.path() / "regions";
  const fs::path texts = dump.string() + ".texts";
  Replace(dump, DumpOf(0));
  Replace(texts, TextsOf(0));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int n = 1; !done; ++n) {
      Replace(dump, DumpOf(n));
      Replace(texts, TextsOf(n));
    }
  });
  int mixed = 0;
  for (int read = 0; read < 3000; ++read) {
    const test::DumpedFrame f = test::ReadDumpedFrame(dump);
    if (f.areas.size() != 1 || f.texts.size() != 1 || f.areas[0].text != f.texts[0].text) ++mixed;
  }
  done = true;
  writer.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
