/*
 * Picks the local map for a battle, has a job prepare it, installs the result in slices on the
 * main thread and draws it with the viewer. In a frame the view calls Place, then Ensure, then
 * Draw once Ensure returns true, and EndFrame last. Ensure drives the state: a request's key sits
 * in pendingKey_ while the job and the install run, then moves to loadedKey_ or failedKey_. The
 * job hands its result back through a main-thread callback, which drops it when the preview is
 * gone or the request has been replaced.
 */
#include "lobby/mappreview/map_preview.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string_view>

#include "framework/core/ascii_text.h"
#include "framework/core/core.h"
#include "framework/core/job_system.h"
#include "framework/core/paths.h"
#include "lobby/content/file_checksum.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/mappreview/files/city_hash.h"
#include "lobby/mappreview/files/map_preview_kept.h"
#include "lobby/session/battle_options.h"
#include "lobby/session/name_keys.h"

namespace palvestrine {
namespace {

const std::vector<const char*> kWaterLevelOptions = {"game/mapoptions/waterlevel", "game/mapoptions/water_level",
                                                     "game/modoptions/waterlevel", "game/options/waterlevel",
                                                     "game/waterlevel"};

// The request key and PreviewWaterHeight both read the option through here. A changed water level
// therefore gives a new key, and the map is prepared again rather than just redrawn.
std::string WaterLevelOption(const BattleInfo& battle) {
  return AsciiTrim(FindBattleOption(battle, kWaterLevelOptions));
}

// Changes whenever the local maps do (a rescan that finds the same maps
// gives the same number).
uint64_t LocalMapsStamp(const std::vector<MapRecord>& maps) {
  // The separators keep neighbouring fields apart: without them "ab" + "c" and "a" + "bc" would
  // hash alike. The order of the list counts too.
  std::string text;
  for (const MapRecord& map : maps) {
    text += map.name;
    text += '\0';
    text += map.map_name;
    text += '\0';
    text += map.path.string();
    text += '\0';
    text += map.checksum;
    text += '\n';
  }
  return CityHash64(text);
}

}  // namespace

std::string MapPreviewRequestKey(const BattleInfo& battle) {
  return battle.mapName + "|" + battle.mapHash + "|waterlevel=" + WaterLevelOption(battle);
}

LocalMapChoice ChooseLocalMap(const std::vector<MapRecord>& maps, const std::string& mapName) {
  LocalMapChoice best;
  bool bestRefused = false;
  for (size_t i = 0; i < maps.size(); ++i) {
    const int score = MapNameKeys(maps[i]).Match(mapName, MapNameUse::Battle);
    // A refused archive is shown (with its refusal) only when no other holds the map.
    const bool refused = !maps[i].refusal.empty();
    // Example: a refused archive scoring 5 is taken first, through best.index < 0. An accepted one
    // scoring 3 then replaces it in spite of the lower score, and a later refused one scoring 9
    // does not win it back. Equal scores among archives of the same kind keep the earlier one.
    if (score > 0 &&
        ((bestRefused && !refused) || (score > best.score && (refused == bestRefused || best.index < 0)))) {
      best = {static_cast<int>(i), score};
      bestRefused = refused;
    }
  }
  return best;
}

float PreviewWaterHeight(const BattleInfo& battle, const SmfMap& map) {
  const std::string level = WaterLevelOption(battle);
  // Only names holding "tempestv3" after normalising use the option; other maps, and an empty
  // option, get height 0.
  if (NormalizeName(battle.mapName).find("tempestv3") == std::string::npos || level.empty()) return 0.0f;
  char* end = nullptr;
  const long value = std::strtol(level.c_str(), &end, 10);
  // No number could be read. "high" and "7" both end at 95, "2" gives 145, and "1" puts the plane
  // one unit under map.minHeight.
  if (end == level.c_str()) return 95.0f;
  if (value == 2) return 145.0f;
  if (value == 1) return map.minHeight - 1.0f;
  return 95.0f;
}

MapPreview::MapPreview(LogLine log, MapArchiveOptions archiveOptions)
    : log_(std::move(log)), archiveOptions_(std::move(archiveOptions)) {
  // A big map's new texture store would hold a frame for most of a second,
  // and its first picture (the driver compiling what it draws) most of one.
  viewer_.offMainThread = true;
}

// Posted completions hold a weak pointer to this flag and test it before they touch the preview.
MapPreview::~MapPreview() { *alive_ = false; }

void MapPreview::Log(const std::string& line) const {
  // The fallback passes the line through "%s", so a percent sign in a map name or path is not read
  // as a format.
  if (log_)
    log_(line);
  else
    CorePrint("%s", line.c_str());
}

void MapPreview::Reset() {
  // failedKey_ and failedContent_ are left alone on purpose: DrawFailed sets them just before it
  // calls this, and clearing them would start the same failure over.
  viewer_.Reset();
  ForgetRequest();
}

void MapPreview::ForgetRequest() {
  loadedKey_.clear();
  pendingKey_.clear();
  status_.clear();
  pending_ = false;
}

void MapPreview::EndFrame() {
  // A job still preparing is not stopped here. Its result may yet begin an install, which a later
  // frame without an Ensure call then abandons. A preview already loaded stays installed.
  if (!asked_ && viewer_.Installing()) Reset();
  // A picture being drawn for a preview no longer shown is of no use.
  if (!asked_) viewer_.DropPicture();
  // Kept for the next map only while a preview is shown.
  if (!asked_) viewer_.ReleaseKeptTexture();
  asked_ = false;
}

bool MapPreview::Ensure(const BattleInfo& battle, const std::vector<MapRecord>& maps, JobSystem* jobs) {
  asked_ = true;
  const std::string key = MapPreviewRequestKey(battle);
  // Runs before the loaded test, so an install that finishes in this call goes straight on to its
  // first picture in the same frame.
  if (pending_ && key == pendingKey_) ContinueInstall();
  if (key == loadedKey_ && viewer_.IsLoaded()) {
    if (viewer_.DrawsElsewhere()) return AskForPicture(battle);
    // Until the map's first picture is whole, the box says it is loading.
    if (!viewer_.PicturePending() || viewer_.keptPicture.held) return true;
    // On failure DrawFailed has already dropped the preview and set the status, so nothing is
    // overwritten here.
    if (!ContinuePicture(battle)) return false;
    if (viewer_.PicturePending()) {
      status_ = "map viewer loading...";
      return false;
    }
    status_.clear();
    return true;
  }
  if (pending_ && key == pendingKey_) {
    status_ = "map viewer loading...";
    return false;
  }
  // A failure stays until the key or the local maps change: no endless retry.
  const uint64_t content = LocalMapsStamp(maps);
  // status_ still holds the reason from the failure. The stamp is computed only past the loaded
  // and pending returns, so a steady preview does not hash the map list each frame.
  if (!failedKey_.empty() && key == failedKey_ && content == failedContent_) return false;
  failedKey_.clear();
  // Another map: its install may fill the texture of this one.
  viewer_.ResetForNextMap();
  // Clearing pending_ also makes the callback of an older job drop its result.
  ForgetRequest();

  const LocalMapChoice choice = ChooseLocalMap(maps, battle.mapName);
  if (choice.index < 0) {
    status_ = "map viewer unavailable: local map not found";
    // A missing map is not recorded in failedKey_, so this branch runs again on each Ensure and
    // finds the map as soon as a rescan adds it. lastMissingKey_ keeps the log to one line per
    // key.
    if (key != lastMissingKey_) {
      Log("[Marvolund] map viewer: no local archive for '" + battle.mapName + "'\n");
      lastMissingKey_ = key;
    }
    return false;
  }
  lastMissingKey_.clear();
  if (!jobs || !jobs->IsRunning()) {
    status_ = "map viewer unavailable: background job system is not running";
    return false;
  }
  // Recorded as a failure, unlike the stopped job system above, which is simply tested again on
  // the next call.
  if (!MapViewer::CanDrawInCurrentContext()) {
    status_ = "map viewer unavailable: the terrain preview needs an OpenGL compatibility profile context";
    failedKey_ = key;
    failedContent_ = content;
    return false;
  }

  const std::string archive = maps[static_cast<size_t>(choice.index)].path.string();
  Log("[Marvolund] map viewer: selected '" + archive + "' score=" + std::to_string(choice.score) + " for '" +
      battle.mapName + "'\n");
  // The key alone cannot tell requests apart. If the battle goes from map A to B and back to A,
  // the first job for A carries serial 1 while the pending request has serial 3, so its late
  // result is dropped.
  const uint64_t serial = ++serial_;
  pending_ = true;
  pendingKey_ = key;
  pendingArchive_ = archive;
  status_ = "map viewer loading...";
  std::weak_ptr<bool> alive = alive_;
  // The folder layout is read here, on the main thread; the job gets a copy.
  MapArchiveOptions options = archiveOptions_;
  std::string formerCache;
  if (options.cacheRoot.empty()) {
    options.cacheRoot = DefaultMapArchiveCacheRoot();
    // The cache moved to the cache folder; the first job clears the old one.
    if (!formerCacheHandled_) formerCache = FormerMapArchiveCacheRoot();
    formerCacheHandled_ = true;
  }
  // A caller's own test is kept. The default one uses the raw pointer on the worker, so the job
  // system must outlive its jobs.
  if (!options.cancelled) options.cancelled = [jobs] { return jobs->StopRequested(); };
  const uint64_t id = jobs->Submit(
      [this, jobs, alive, serial, key, archive, options = std::move(options), content, formerCache] {
        // If both paths were equal, the clean-up would hit the cache this job is about to use.
        if (!formerCache.empty() && formerCache != options.cacheRoot) RemoveFormerMapArchiveCache(formerCache);
        MapPreviewData data;
        try {
          data = PrepareMapPreview(archive, options);
        } catch (const std::exception& e) {
          data = MapPreviewData{};
          data.error = std::string("map viewer unavailable: preparation failed: ") + e.what();
        } catch (...) {
          data = MapPreviewData{};
          data.error = "map viewer unavailable: preparation failed";
        }
        // The completion always comes, so the request never stays pending.
        auto shared = std::make_shared<MapPreviewData>(std::move(data));
        // The worker only passes `this` along; members are touched in this callback, on the main
        // thread. The shared pointer keeps the closure copyable without copying the prepared data.
        jobs->PostToMainThread([this, alive, serial, key, content, shared] {
          // Tested before any member is read, because `this` may already be destroyed.
          const std::shared_ptr<bool> live = alive.lock();
          if (!live || !*live) return;
          if (serial != serial_ || !pending_ || key != pendingKey_) return;
          Complete(key, content, std::move(*shared));
        });
      },
      "marvolund map prepare");
  // A rejected request is not marked as failed, so the next Ensure submits it again.
  if (id == 0) {
    pending_ = false;
    pendingKey_.clear();
    status_ = "map viewer unavailable: background job queue rejected the request";
  }
  return false;
}

// Reached only for the request still pending, so pendingArchive_ is the archive that `data` came
// from.
void MapPreview::Complete(const std::string& key, uint64_t content, MapPreviewData data) {
  if (!data.keptNote.empty()) Log("[Marvolund] " + data.keptNote + "\n");
  if (!data.error.empty()) {
    pending_ = false;
    pendingKey_.clear();
    status_ = data.error;
    failedKey_ = key;
    failedContent_ = content;
    Log("[Marvolund] " + status_ + "\n");
    if (!MapArchiveRefusal(pendingArchive_, archiveOptions_).empty()) refusedArchive_ = pendingArchive_;
    return;
  }
  // The upload goes on in slices, one from each frame's Ensure; the request
  // stays pending until it is over.
  viewer_.ResetForNextMap();
  // Folded into the picture key, so a new map never matches a picture of the former one, even with
  // the same camera and rectangle.
  ++installs_;
  // The install ends some frames later, and drawing may fail later still. Both failures must be
  // filed under the map list this request saw, or a rescan in between would go unnoticed.
  installContent_ = content;
  viewer_.BeginInstall(std::move(data));
}

void MapPreview::ContinueInstall() {
  // While the job is still preparing, nothing is installing and the request simply stays pending.
  if (!viewer_.Installing() || !viewer_.ContinueInstall(kInstallSlice)) return;
  const std::string key = pendingKey_;
  pending_ = false;
  pendingKey_.clear();
  if (viewer_.InstallSucceeded()) {
    loadedKey_ = key;
    status_.clear();
    failedKey_.clear();
    FitCamera();
    Log("[Marvolund] map viewer: loaded '" + key + "'\n");
  } else {
    status_ = "map viewer unavailable: " + viewer_.error;
    failedKey_ = key;
    failedContent_ = installContent_;
    Log("[Marvolund] " + status_ + "\n");
  }
}

// Adds what is on show to PictureIdentity. With unchanged arguments the key still moves when the
// viewer's thread finishes a picture or a slice is added, so the caller knows to draw again; a
// whole picture drawn here adds all one bits.
uint64_t MapPreview::PictureKey(const PreviewRect& rect, int viewportWidth, int viewportHeight,
                                const BattleInfo& battle, const std::vector<StartRect>& startBoxes,
                                int32_t startBoxesBattle, bool highlighted) const {
  uint64_t hash =
      PictureIdentity(rect, viewportWidth, viewportHeight, battle, startBoxes, startBoxesBattle, highlighted);
  // Drawn elsewhere, what shows is the picture last finished; drawn here, a
  // sliced one as far as it got.
  const uint64_t shown = viewer_.DrawsElsewhere()   ? (viewer_.keptPicture.held ? viewer_.keptPicture.key : 0)
                         : viewer_.PicturePending() ? static_cast<uint64_t>(viewer_.slicedPicture.drawn)
                                                    : ~uint64_t{0};
  return Fnv1a64(hash, std::string_view(reinterpret_cast<const char*>(&shown), sizeof(shown)));
}

uint64_t MapPreview::PictureIdentity(const PreviewRect& rect, int viewportWidth, int viewportHeight,
                                     const BattleInfo& battle, const std::vector<StartRect>& startBoxes,
                                     int32_t startBoxesBattle, bool highlighted) const {
  uint64_t hash = kFnv1a64OffsetBasis;
  // Hashes the value's raw bytes, so a type folded here must have no padding, or equal values
  // could give different keys.
  auto fold = [&hash](const auto& value) {
    hash = Fnv1a64(hash, std::string_view(reinterpret_cast<const char*>(&value), sizeof(value)));
  };
  // Whatever changes the pixels has to be folded in below; a setting left out would let an old
  // kept picture pass for the new one.
  fold(installs_);
  fold(viewer_.IsLoaded());
  fold(rect.x1);
  fold(rect.y1);
  fold(rect.x2);
  fold(rect.y2);
  fold(viewportWidth);
  fold(viewportHeight);
  fold(camera_.yaw);
  fold(camera_.pitch);
  fold(camera_.distance);
  fold(camera_.targetX);
  fold(camera_.targetY);
  fold(camera_.targetZ);
  fold(viewer_.IsLoaded() ? PreviewWaterHeight(battle, viewer_.map) : 0.0f);
  fold(highlighted);
  fold(viewer_.showTexture);
  fold(viewer_.showWater);
  fold(viewer_.forceWater);
  // Boxes of another battle are not drawn, so they must not change the key either.
  if (startBoxesBattle == battle.id) {
    fold(startBoxes.size());
    for (const StartRect& box : startBoxes) fold(box);
  }
  return hash;
}

void MapPreview::Place(const PreviewRect& rect, int viewportWidth, int viewportHeight,
                       const std::vector<StartRect>& startBoxes, int32_t startBoxesBattle, bool highlighted) {
  // Camera and water height are not stored; the later calls read them as they are then.
  lastDraw_ = {rect, viewportWidth, viewportHeight, startBoxes, startBoxesBattle, highlighted};
}

void MapPreview::Draw(const PreviewRect& rect, int viewportWidth, int viewportHeight, const BattleInfo& battle,
                      const std::vector<StartRect>& startBoxes, int32_t startBoxesBattle, bool highlighted) {
  if (!viewer_.IsLoaded()) return;
  viewer_.waterHeight = PreviewWaterHeight(battle, viewer_.map);
  static const std::vector<StartRect> kNone;
  const std::vector<StartRect>& boxes = startBoxesBattle == battle.id ? startBoxes : kNone;
  Place(rect, viewportWidth, viewportHeight, boxes, startBoxesBattle, highlighted);
  // The frame's own key: a frame drawn again around an unchanged preview
  // copies its kept picture.
  const uint64_t key =
      PictureIdentity(rect, viewportWidth, viewportHeight, battle, startBoxes, startBoxesBattle, highlighted);
  if (viewer_.DrawsElsewhere()) {
    RequestMapPicture(viewer_, camera_, rect, viewportWidth, viewportHeight, boxes, highlighted, key);
    if (viewer_.TakePictureError(viewer_.error)) return DrawFailed();
  }
  // Slicing starts above the limit: with the default, 196608 indices pass 0 and 196611 pass
  // terrainSliceIndices. The key names the finished picture, so it stays the same while slices are
  // added.
  if (!DrawMapPreview(viewer_, camera_, rect, viewportWidth, viewportHeight, boxes, highlighted, key,
                      viewer_.indexCount > slicedTerrain ? terrainSliceIndices : 0))
    DrawFailed();
}

bool MapPreview::ContinuePicture(const BattleInfo& battle) {
  const DrawArguments& last = lastDraw_;
  viewer_.waterHeight = PreviewWaterHeight(battle, viewer_.map);
  // Built from the stored arguments just as Draw builds its key, so with nothing changed both name
  // the same picture.
  const uint64_t key = PictureIdentity(last.rect, last.viewportWidth, last.viewportHeight, battle, last.startBoxes,
                                       last.startBoxesBattle, last.highlighted);
  if (ContinueMapPicture(viewer_, camera_, key, terrainSliceIndices,
                         last.startBoxesBattle == battle.id ? last.startBoxes : std::vector<StartRect>{},
                         last.highlighted))
    return true;
  DrawFailed();
  return false;
}

bool MapPreview::AskForPicture(const BattleInfo& battle) {
  const DrawArguments& last = lastDraw_;
  // Never placed, so there is no size to ask for. Returning true lets Draw run, which stores the
  // arguments; returning false would leave a caller that does not use Place waiting for good.
  if (last.viewportWidth <= 0) return true;
  viewer_.waterHeight = PreviewWaterHeight(battle, viewer_.map);
  static const std::vector<StartRect> kNone;
  const std::vector<StartRect>& boxes = last.startBoxesBattle == battle.id ? last.startBoxes : kNone;
  const uint64_t key = PictureIdentity(last.rect, last.viewportWidth, last.viewportHeight, battle, last.startBoxes,
                                       last.startBoxesBattle, last.highlighted);
  RequestMapPicture(viewer_, camera_, last.rect, last.viewportWidth, last.viewportHeight, boxes, last.highlighted, key);
  if (viewer_.TakePictureError(viewer_.error)) {
    DrawFailed();
    return false;
  }
  // Any held picture will do, even one with an older key, so a camera move does not bring the
  // loading text back.
  if (viewer_.keptPicture.held) {
    status_.clear();
    return true;
  }
  status_ = "map viewer loading...";
  return false;
}

void MapPreview::DrawFailed() {
  // Failed like a refused install: said in the box, not tried again until
  // the key or the local maps change.
  const std::string why = viewer_.error;
  // The order matters: loadedKey_ and the error text are taken before Reset, which empties the
  // key, and status_ is written after it, since Reset clears that too.
  failedKey_ = loadedKey_;
  failedContent_ = installContent_;
  Reset();
  status_ = "map viewer unavailable: " + why;
  Log("[Marvolund] " + status_ + "\n");
}

}  // namespace palvestrine
