#include "lobby/downloads/map_file_placement.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "lobby/downloads/builtin_download.h"
#include "lobby/downloads/download_text.h"
#include "platform/durable_file.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

// Whether the regular file `a` (never a link) holds the bytes of `b`.
bool SameBytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(a, ec)) || ec) return false;
  const uintmax_t size = fs::file_size(a, ec);
  if (ec || size != fs::file_size(b, ec) || ec) return false;
  std::ifstream left(a, std::ios::binary);
  std::ifstream right(b, std::ios::binary);
  if (!left || !right) return false;
  constexpr std::streamsize kChunk = 1 << 16;
  std::vector<char> x(kChunk);
  std::vector<char> y(kChunk);
  for (;;) {
    left.read(x.data(), kChunk);
    right.read(y.data(), kChunk);
    const std::streamsize got = left.gcount();
    if (got != right.gcount() || !std::equal(x.begin(), x.begin() + got, y.begin())) return false;
    if (got < kChunk) return left.eof() && right.eof();
  }
}

}  // namespace

std::vector<std::string> MapFileNames(const std::string& fileName, const std::string& mapName) {
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    if (IsSafeDownloadName(name)) AppendUnique(names, name);
  };
  add(fileName);
  const fs::path file(fileName);
  const std::string stem = file.stem().string();
  const std::string extension = file.extension().string();
  if (!mapName.empty() && !IsContentArchivePath(mapName)) add(mapName + extension);
  for (size_t n = 2; n <= kMaxMapFileNumber; ++n) add(stem + " (" + std::to_string(n) + ")" + extension);
  return names;
}

bool PlaceMapFile(const fs::path& part, const fs::path& mapsFolder, const std::string& fileName,
                  const std::string& mapName, PlacedMapFile& placed, std::string& error) {
  for (const std::string& name : MapFileNames(fileName, mapName)) {
    const fs::path target = mapsFolder / name;
    std::string why;
    switch (platform::MoveWithoutReplacing(part.string(), target.string(), &why)) {
      case platform::MoveOutcome::kMoved: placed = {name, false}; return true;
      case platform::MoveOutcome::kFailed: error = why; return false;
      case platform::MoveOutcome::kTargetTaken: break;
    }
    if (SameBytes(target, part)) {
      std::error_code ec;
      fs::remove(part, ec);
      placed = {name, true};
      return true;
    }
  }
  error = "every name it may take in " + mapsFolder.string() + " holds another file (" + fileName + " and up to \"" +
          fs::path(fileName).stem().string() + " (" + std::to_string(kMaxMapFileNumber) + ")" +
          fs::path(fileName).extension().string() + "\")";
  return false;
}

}  // namespace palvestrine
