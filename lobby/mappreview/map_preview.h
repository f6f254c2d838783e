#pragma once
// The battle map preview as a whole: which local map a battle shows, its
// preparation on a job worker (extraction, map reading, mesh and texture),
// the installation of the result on the main thread, the orbit camera, and
// the drawing into a rectangle of the window. The lobby view holds one and
// calls Ensure and Draw each frame it shows a preview.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lobby/content/content_records.h"
#include "lobby/mappreview/files/map_archive_extraction.h"
#include "lobby/mappreview/files/map_preparation.h"
#include "lobby/mappreview/map_preview_camera.h"
#include "lobby/mappreview/map_viewer.h"
#include "lobby/session/battle_info.h"

class JobSystem;

namespace palvestrine {

// Map name, map hash and the battle's water-level option: what makes a
// preview differ.
std::string MapPreviewRequestKey(const BattleInfo& battle);

struct LocalMapChoice {
  int index = -1;  // into the list; -1 when nothing scores above 0
  int score = 0;
};
// The local map a battle's map name names, scored by MapNameKeys::Match; the
// first best wins, an archive the program refuses only when no other names it.
LocalMapChoice ChooseLocalMap(const std::vector<MapRecord>& maps, const std::string& mapName);

// The water plane's height for the battle: 0, but for the maps that take a
// water level from the battle's options.
float PreviewWaterHeight(const BattleInfo& battle, const SmfMap& map);

class MapPreview {
 public:
  using LogLine = std::function<void(const std::string& line)>;

  // `log` receives every log line (lines end in '\n'); empty: Core::Print.
  explicit MapPreview(LogLine log = {}, MapArchiveOptions archiveOptions = {});
  // A preparation still running finds the preview gone and does nothing.
  ~MapPreview();
  MapPreview(const MapPreview&) = delete;
  MapPreview& operator=(const MapPreview&) = delete;

  // True when the battle's preview is installed and drawable; otherwise it
  // starts or keeps waiting for its preparation and Status() says why not.
  // `maps`: the local content's maps; `jobs`: the job system (null or
  // stopped: nothing is prepared). Main thread; cheap when nothing changed.
  bool Ensure(const BattleInfo& battle, const std::vector<MapRecord>& maps, JobSystem* jobs);
  // What the preview will be drawn with this frame (Draw's arguments but the
  // battle), given before Ensure: with it Ensure asks the viewer's thread for
  // the picture, so the box says the preview is loading until it is drawn.
  void Place(const PreviewRect& rect, int viewportWidth, int viewportHeight, const std::vector<StartRect>& startBoxes,
             int32_t startBoxesBattle, bool highlighted);
  // Draws the installed preview into `rect` of a W x H window. Start boxes
  // are drawn only when they belong to the battle shown
  // (`startBoxesBattle` is the id of the battle they came from). When it
  // cannot be drawn the preview is dropped and Status() says why.
  void Draw(const PreviewRect& rect, int viewportWidth, int viewportHeight, const BattleInfo& battle,
            const std::vector<StartRect>& startBoxes, int32_t startBoxesBattle, bool highlighted);
  // Stands for everything Draw's pixels depend on with the same arguments:
  // equal keys, equal pictures. A picture still being drawn in slices adds
  // how far it got, so each frame of it draws again.
  uint64_t PictureKey(const PreviewRect& rect, int viewportWidth, int viewportHeight, const BattleInfo& battle,
                      const std::vector<StartRect>& startBoxes, int32_t startBoxesBattle, bool highlighted) const;
  // Drops the installed preview and any pending request (a running
  // preparation's result is then ignored).
  void Reset();
  // Once a frame, after the view has drawn: an install that the frame did
  // not ask for (the preview is no longer shown) is abandoned, and what it
  // made is freed; showing the preview again prepares it again. A texture
  // kept for the next map is freed too.
  void EndFrame();

  const std::string& Status() const { return status_; }
  // The archive whose preparation the program has just refused for good
  // (MapArchiveRefusal), once; empty when none was since the last call.
  std::string TakeRefusedArchive() { return std::exchange(refusedArchive_, {}); }
  // A preparation, an install or a picture drawn in slices is under way:
  // the next frame goes on with it.
  bool IsPending() const { return pending_ || viewer_.PicturePending(); }
  // Of that, what the next frame works on here: an install's slice or a
  // share of a picture drawn here. A preparation and what the viewer's
  // thread does wake the loop when they are done (a job's result and the
  // viewer's `wake`); until then no frame is needed for them.
  bool WorksNextFrame() const {
    return (viewer_.Installing() && !viewer_.InstallWaitsForThread()) || viewer_.slicedPicture.active;
  }
  const std::string& LoadedKey() const { return loadedKey_; }
  MapViewer& Viewer() { return viewer_; }
  const MapViewer& Viewer() const { return viewer_; }
  MapPreviewCamera& Camera() { return camera_; }
  void FitCamera() { FitMapCamera(camera_, viewer_); }

  // The main thread's share of an install per frame: half of a frame at
  // 120 frames a second, and a work bound that a software rasteriser does
  // within it.
  static constexpr MapViewer::InstallSlice kInstallSlice{std::chrono::milliseconds(4), size_t{32} << 20};
  // Pictures are drawn by the viewer's thread of its own where it has one.
  // Otherwise a new picture of a terrain with more indices than
  // kSlicedTerrain (a big map's) is drawn kTerrainSliceIndices a frame: a
  // software rasteriser takes most of a second for all of them at their
  // first draw. Either way the first picture of a map shows "map viewer
  // loading..." until it is whole; a later one shows the picture before.
  static constexpr int kSlicedTerrain = 3 << 16;
  static constexpr int kTerrainSliceIndices = MapViewer::kTerrainShareIndices;
  int slicedTerrain = kSlicedTerrain;
  int terrainSliceIndices = kTerrainSliceIndices;

 private:
  // The request's state back to none (the viewer untouched).
  void ForgetRequest();
  void Complete(const std::string& key, uint64_t content, MapPreviewData data);
  // One slice of a started install; finishes the request when it is over.
  void ContinueInstall();
  // The key of the picture Draw makes, without how far a sliced one got.
  uint64_t PictureIdentity(const PreviewRect& rect, int viewportWidth, int viewportHeight, const BattleInfo& battle,
                           const std::vector<StartRect>& startBoxes, int32_t startBoxesBattle, bool highlighted) const;
  // The next slice of the first picture of a map, with what the last Draw
  // was given; false when it failed (then the preview is dropped).
  bool ContinuePicture(const BattleInfo& battle);
  // Asks the viewer's thread for the picture of what the preview was last
  // placed or drawn with; true when a picture is held to be shown (perhaps
  // the one before, while this one is drawn), or when it was never placed.
  bool AskForPicture(const BattleInfo& battle);
  // The preview could not be drawn: dropped, and said why.
  void DrawFailed();
  void Log(const std::string& line) const;

  LogLine log_;
  MapArchiveOptions archiveOptions_;
  MapViewer viewer_;
  MapPreviewCamera camera_;
  std::string loadedKey_;
  std::string pendingKey_;
  std::string lastMissingKey_;
  // The archive of the pending request, and one just refused.
  std::string pendingArchive_;
  std::string refusedArchive_;
  std::string status_;
  uint64_t serial_ = 0;
  // One more for every installed preview.
  uint64_t installs_ = 0;
  uint64_t installContent_ = 0;
  bool pending_ = false;
  // Whether Ensure ran since the last EndFrame.
  bool asked_ = false;
  // A failed key is not prepared again until the key or the local maps change.
  std::string failedKey_;
  uint64_t failedContent_ = 0;
  // Whether a job was asked to clear the cache folder of earlier versions.
  bool formerCacheHandled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // What the last Place or Draw was given, for the slices drawn between
  // frames and the pictures asked for there.
  struct DrawArguments {
    PreviewRect rect;
    int viewportWidth = 0;
    int viewportHeight = 0;
    std::vector<StartRect> startBoxes;
    int32_t startBoxesBattle = 0;
    bool highlighted = false;
  };
  DrawArguments lastDraw_;
};

}  // namespace palvestrine
