/*
 * Stores a prepared map preview as one file of length-prefixed, hashed sections and reads it back.
 * The file has no table of contents: both sides walk the sections in the same fixed order (magic,
 * key, numbers, path, message, heights, tile indices, tile counts, tile names, vertices, indices,
 * texture), so a change on one side needs the same change on the other and a new magic. Reading
 * fills a local preview and hands it over only after the last check; writing goes to a staged file
 * that is committed at the end.
 */
#include "lobby/mappreview/files/map_preview_kept.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <type_traits>
#include <vector>

#include "framework/core/atomic_file.h"
#include "lobby/mappreview/files/city_hash.h"
#include "lobby/mappreview/files/map_file.h"
#include "platform/regular_file.h"

namespace palvestrine {
namespace {

// Changes whenever the layout below does: an older file is then ignored.
constexpr char kMagic[16] = "marvolund-kept2";
// More than the largest preview (a 4096-texel texture, the mesh, a grid of
// heights and the largest tile index).
constexpr uint64_t kMaxKeptBytes = 512ull << 20;

// Sections of bytes, each written with its length before and its CityHash64
// after it. Numbers are kept in this machine's order: the file never leaves it.
class KeptWriter {
 public:
  explicit KeptWriter(int fd) : fd_(fd) {}
  // A section of n bytes takes n + 16 in the file, so the 44 bytes of KeptNumbers take 60. An
  // empty section still writes its length and a hash, which keeps the ones after it where the
  // reader looks for them.
  bool Bytes(const void* data, size_t length) {
    const uint64_t size = length;
    const uint64_t hash = CityHash64(static_cast<const char*>(data), length);
    return platform::WriteFully(fd_, &size, sizeof size) && (length == 0 || platform::WriteFully(fd_, data, length)) &&
           platform::WriteFully(fd_, &hash, sizeof hash);
  }
  template <typename T>
  bool Vector(const std::vector<T>& values) {
    static_assert(std::is_trivially_copyable_v<T>);
    return Bytes(values.data(), values.size() * sizeof(T));
  }
  bool Text(const std::string& text) { return Bytes(text.data(), text.size()); }

 private:
  // Borrowed: the writer does not close it.
  int fd_;
};

class KeptReader {
 public:
  explicit KeptReader(const MapFile& file) : file_(file) {}
  // The next section, read straight into `values` (a texture is tens of
  // megabytes: no copy in between); false when it is not all there, is no
  // whole number of values, or its hash differs.
  template <typename T>
  bool Vector(std::vector<T>& values) {
    static_assert(std::is_trivially_copyable_v<T>);
    uint64_t size = 0;
    uint64_t hash = 0;
    // Once the length has been read, offset_ + 8 is within the file, so the subtraction cannot
    // wrap. Checking the length before the resize keeps a damaged one from asking for a huge
    // allocation.
    if (!file_.ReadAt(offset_, &size, sizeof size) || size > file_.Size() - offset_ - sizeof size ||
        size % sizeof(T) != 0)
      return false;
    values.resize(size / sizeof(T));
    const char* bytes = reinterpret_cast<const char*>(values.data());
    // An empty vector's data() may be null, so a length of 0 skips the read and hashes through a
    // pointer that is not null.
    if ((size && !file_.ReadAt(offset_ + sizeof size, values.data(), size)) ||
        !file_.ReadAt(offset_ + sizeof size + size, &hash, sizeof hash) || hash != CityHash64(size ? bytes : "", size))
      return false;
    // The offset moves only past a section that checked out.
    offset_ += sizeof size + size + sizeof hash;
    return true;
  }
  bool Text(std::string& text) {
    std::vector<char> bytes;
    if (!Vector(bytes)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
  }
  bool AtEnd() const { return offset_ == file_.Size(); }

 private:
  // Borrowed: the file must outlive the reader.
  const MapFile& file_;
  uint64_t offset_ = 0;
};

// The numbers of the map and the texture, in one section (no padding).
struct KeptNumbers {
  int32_t width, height, squareSize, tileSize, heightStep, textureWidth, textureHeight;
  float minHeight, maxHeight;
  int32_t water, textureReady;
};
// Padding bytes would have no set value and yet be written and hashed; 7 + 2 + 2 members of 4
// bytes make the 44.
static_assert(sizeof(KeptNumbers) == 11 * 4);

}  // namespace

std::string KeptMapPreviewPath(const std::string& cacheFolder) {
  return (std::filesystem::path(cacheFolder) / "preview.kept").string();
}

bool ReadKeptMapPreview(const std::string& path, const std::string& key, MapPreviewData& data, std::string& why) {
  data = MapPreviewData{};
  why.clear();
  std::error_code ec;
  // The status is that of the entry itself, so a link whose target is gone still counts as present
  // and goes on to Open. A file that is simply absent returns with `why` empty.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return false;
  MapFile file;
  std::string openError;
  if (!file.Open(path, kMaxKeptBytes, &openError)) {
    why = "unreadable: " + openError;
    return false;
  }
  KeptReader in(file);
  std::string magic, keptKey;
  std::vector<KeptNumbers> numbers;
  std::vector<int32_t> tileCounts;
  std::vector<std::string> tileNames;
  MapPreviewData kept;
  SmfMap& map = kept.map;
  // The magic is 15 characters and the closing NUL, compared as 16 bytes.
  bool whole = in.Text(magic) && magic == std::string(kMagic, sizeof kMagic) && in.Text(keptKey);
  // A good magic with another key means a stale file, not a damaged one; the sections after the
  // key are then not read.
  if (whole && keptKey != key) {
    why = "made from another archive version";
    return false;
  }
  whole = whole && in.Vector(numbers) && numbers.size() == 1 && in.Text(map.path) && in.Text(map.message) &&
          in.Vector(map.heights) && in.Vector(map.tileIndices) && in.Vector(tileCounts);
  // The counts come first and set how many names follow; the first name that fails ends the loop.
  for (size_t i = 0; whole && i < tileCounts.size(); ++i) {
    SmtFileRef ref;
    ref.tileCount = tileCounts[i];
    whole = in.Text(ref.name);
    map.tileFiles.push_back(std::move(ref));
  }
  whole = whole && in.Vector(kept.vertices) && in.Vector(kept.indices) && in.Vector(kept.texturePixels) && in.AtEnd();
  if (!whole) {
    why = "corrupt or of an older version";
    return false;
  }
  // Safe to index: `whole` holds only when there is exactly one element.
  const KeptNumbers& n = numbers[0];
  map.loaded = true;
  map.width = n.width;
  map.height = n.height;
  map.squareSize = n.squareSize;
  map.tileSize = n.tileSize;
  map.heightStep = n.heightStep;
  map.minHeight = n.minHeight;
  map.maxHeight = n.maxHeight;
  map.water = n.water != 0;
  kept.textureWidth = n.textureWidth;
  kept.textureHeight = n.textureHeight;
  kept.textureReady = n.textureReady != 0;
  // What the viewer would refuse or misread is not used.
  const size_t texels =
      static_cast<size_t>(std::max(n.textureWidth, 0)) * static_cast<size_t>(std::max(n.textureHeight, 0));
  // Matching hashes show only that the bytes are those written, so the shapes are checked too. A
  // 1024 x 1024 texture must have 4194304 bytes, and a map 1024 squares wide kept at step 4 needs
  // 257 samples a row.
  if (!map.HasHeights() || kept.vertices.size() % 8 != 0 ||
      (kept.textureReady && kept.texturePixels.size() != texels * 4)) {
    why = "corrupt or of an older version";
    return false;
  }
  // Until here `data` is as empty as it was made at the top. Its `kept` flag is not set by this
  // function.
  data = std::move(kept);
  return true;
}

bool WriteKeptMapPreview(const std::string& path, const std::string& key, const MapPreviewData& data,
                         std::string& why) {
  if (!data.error.empty()) {
    why = "the preparation failed";
    return false;
  }
  StagedPath staged(path, StagedPath::Kind::File, true);
  if (!staged.Ok()) {
    why = staged.Error();
    return false;
  }
  const SmfMap& map = data.map;
  const KeptNumbers numbers{map.width,      map.height,        map.squareSize,           map.tileSize,
                            map.heightStep, data.textureWidth, data.textureHeight,       map.minHeight,
                            map.maxHeight,  map.water ? 1 : 0, data.textureReady ? 1 : 0};
  std::vector<int32_t> tileCounts;
  for (const SmtFileRef& ref : map.tileFiles) tileCounts.push_back(ref.tileCount);
  KeptWriter out(staged.Descriptor());
  // Same order as in ReadKeptMapPreview. The chain stops at the first failed write, so errno below
  // still belongs to that one. The minimap has no section, as LoadMapPreviewData has already
  // cleared it.
  bool ok = out.Bytes(kMagic, sizeof kMagic) && out.Text(key) && out.Vector(std::vector<KeptNumbers>{numbers}) &&
            out.Text(map.path) && out.Text(map.message) && out.Vector(map.heights) && out.Vector(map.tileIndices) &&
            out.Vector(tileCounts);
  for (const SmtFileRef& ref : map.tileFiles) ok = ok && out.Text(ref.name);
  ok = ok && out.Vector(data.vertices) && out.Vector(data.indices) && out.Vector(data.texturePixels);
  if (!ok) {
    // Turned into text before Discard, whose own calls could change errno.
    why = std::strerror(errno);
    staged.Discard();
    return false;
  }
  if (!staged.Commit()) {
    why = staged.Error();
    return false;
  }
  return true;
}

}  // namespace palvestrine
