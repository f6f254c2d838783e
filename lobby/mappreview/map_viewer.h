#pragma once
// The map preview's OpenGL side: uploads a prepared map (vertex array, two
// buffers, a mipmapped texture) and draws terrain, water and start boxes
// with the compatibility profile's fixed-function pipeline. Main thread
// only, with the context current; destroy it while the context still is.
// Uploads and pictures may be made by a thread of its own (offMainThread).

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/render/gl_loader.h"
#include "framework/render/gl_worker_thread.h"
#include "lobby/mappreview/files/map_preview_data.h"
#include "lobby/mappreview/map_preview_camera.h"
#include "lobby/mappreview/map_preview_target.h"
#include "lobby/session/lobby_state.h"

namespace palvestrine {

class MapViewer {
 public:
  MapViewer();
  ~MapViewer();
  MapViewer(const MapViewer&) = delete;
  MapViewer& operator=(const MapViewer&) = delete;

  // False in a core-profile context, which has no fixed-function pipeline.
  static bool CanDrawInCurrentContext();

  // Deletes the OpenGL objects (the drawing target too) and forgets the map;
  // flags and water height stay.
  void Reset();
  // The same, but the terrain texture is kept aside, unchanged, for the next
  // install: a map of the same texture size then fills it again instead of
  // making a store of its own (which the driver clears: most of a big
  // preview's install). Another size frees it.
  void ResetForNextMap();
  // Frees the texture kept aside (Reset does too).
  void ReleaseKeptTexture();
  GLuint KeptTexture() const { return keptTexture_.name; }
  // Installs a prepared result; false with `error` set when it cannot be
  // drawn. A missing or rejected texture still installs (untextured).
  bool Install(MapPreviewData&& data);

  // What one slice of an install may do: it stops once `time` is spent or
  // its GL work reaches `work` bytes, whichever comes first, and always takes
  // at least one step, unless it waits for an upload made off the main
  // thread. The work bound is what keeps a slice short where the GL does the
  // work later (a software rasteriser filters at the next flush).
  struct InstallSlice {
    std::chrono::steady_clock::duration time;
    size_t work;
  };
  // What the last ContinueInstall did: its work in bytes and the GL steps
  // taken. A byte copied into a store counts 1; a byte of a new store (the
  // driver clears it, the system maps it) and a byte of the finer level that
  // a mip level is filtered from count kStoreWorkPerByte and
  // kFilterWorkPerByte, what they cost a software rasteriser beside a copy.
  // A single step can exceed the bound: a store is allocated in one call.
  struct SliceReport {
    size_t work = 0;
    int steps = 0;
    size_t stored = 0;  // bytes of the stores allocated on this thread
  };
  static constexpr size_t kStoreWorkPerByte = 16;
  static constexpr size_t kFilterWorkPerByte = 16;
  // And each filtering step at least this: a software rasteriser flushes its
  // work whenever the target changes.
  static constexpr size_t kFilterStepWork = size_t{4} << 20;

  // The same a slice at a time, so that no frame holds the main thread long:
  // BeginInstall takes the result, every ContinueInstall does one slice and
  // returns true once the install has ended; then InstallSucceeded says what
  // Install would have returned. Until then nothing is drawn, and Reset
  // abandons the install and deletes what it made.
  void BeginInstall(MapPreviewData&& data);
  bool ContinueInstall(const InstallSlice& slice);
  bool Installing() const { return install_ != nullptr; }
  // The install waits for the thread of its own (offMainThread), which
  // calls `wake` when it is done: the next slice has nothing to do until then.
  bool InstallWaitsForThread() const;
  bool InstallSucceeded() const { return installOk_; }
  const SliceReport& LastSlice() const { return lastSlice_; }
  // The unsliced uploads (the texture's mip levels generated in one call).
  bool UploadMesh(const std::vector<float>& vertices, const std::vector<uint32_t>& indices);
  bool UploadTexture(const std::vector<uint8_t>& pixels, int width, int height);

  bool IsLoaded() const { return map.loaded && indexCount > 0; }
  void DrawTerrain(bool wireframe);
  // The terrain's triangles from index `first`, `count` indices (no water).
  void DrawTerrainTriangles(int first, int count);
  // A share of the terrain's indices that a software rasteriser draws within
  // a frame: what a picture drawn a share at a time draws at once.
  static constexpr int kTerrainShareIndices = 3 << 14;
  void DrawWater();
  void DrawStartBoxes(const std::vector<StartRect>& boxes, bool highlighted);
  // Terrain height at world (x, z), bilinear between the map's samples.
  float SampleHeight(float x, float z) const;

  bool showTexture = true;
  bool showWater = true;
  bool forceWater = false;
  float waterHeight = 0.0f;
  bool buildTextureFromTiles = true;
  // The mesh and the terrain texture (its store, which the driver clears:
  // most of a second for a big map, its rows and its mip levels) are
  // uploaded, and the pictures that have a key are drawn (RequestPicture),
  // by a thread of its own in a context sharing this one's objects, while
  // the frames go on: the install and the pictures are waited for without
  // holding a frame, and the driver compiles what it draws with there. Off,
  // or when no such context can be had: uploaded here in slices, and drawn
  // here (a share of a big terrain a frame).
  bool offMainThread = false;
  // Called on the thread of its own whenever an upload or a picture there is
  // done, so that whoever waits for it (the main loop) looks again; empty:
  // nothing is called.
  std::function<void()> wake;
  SmfMap map;
  std::string error;
  GLuint vertexArray = 0;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  GLuint terrainTexture = 0;
  int indexCount = 0;
  // Where the preview is drawn before it is copied into the window.
  MapPreviewTarget drawTarget;
  // The picture the target holds: drawn for `key` (the caller's key of
  // everything that decides it) into the target of `generation`, in the
  // window pixels left, bottom, width, height. A draw with the same key
  // inside them copies it again without drawing the terrain.
  struct KeptPicture {
    bool held = false;
    uint64_t key = 0;
    uint64_t generation = 0;
    int box[4] = {0, 0, 0, 0};
  };
  KeptPicture keptPicture;
  // Times the terrain was drawn into the target (for the tests and figures).
  uint64_t terrainDraws = 0;
  // A picture drawn a share of the terrain's triangles per frame into a
  // target of its own, so that the one above keeps the picture before until
  // this one is whole (then the two trade places). `place`: the box in
  // window pixels (left, bottom, width, height), the part of it shown, and
  // the window's height.
  struct SlicedPicture {
    bool active = false;
    uint64_t key = 0;
    int place[9] = {};
    int drawn = 0;  // indices drawn so far
  };
  SlicedPicture slicedPicture;
  MapPreviewTarget sliceTarget;
  bool PicturePending() const { return slicedPicture.active || pictureJob_ != nullptr; }
  // Forgets a picture being drawn in slices (its target stays for the next);
  // one being drawn elsewhere is dropped once done.
  void DropPicture();

  // Waits until the thread of its own has run what was posted to it so far:
  // what it was given to delete is deleted then (and not at once: it may
  // still draw with it).
  void AwaitThread();
  // Whether pictures are drawn by the thread of its own (offMainThread, once
  // installed through it).
  bool DrawsElsewhere() const { return worker_ != nullptr && IsLoaded(); }
  // The picture of the installed map for `key` (the caller's key of
  // everything that decides it) in the box `px` of a window `H` high, with
  // `camera`, the start boxes and the line and point smoothing the window's
  // drawing uses, asked of the thread of its own unless it is held or asked
  // for already; a picture it finished is taken over first (the draw target
  // then holds it, and the slice target the one before, for the thread's
  // next picture). Another key asked for drops the one under way. True when
  // the picture of `key` is held.
  bool RequestPicture(uint64_t key, const PixelRect& px, int H, const MapPreviewCamera& camera,
                      const std::vector<StartRect>& startBoxes, bool highlighted, bool smoothLines, bool smoothPoints);
  // Why the last picture asked of the thread could not be drawn, once:
  // true (with `why`) when it failed.
  bool TakePictureError(std::string& why);

 private:
  struct PendingInstall;
  struct UploadJob;
  struct PictureJob;
  struct PictureScene;
  struct PictureDrawer;
  // Starts uploading the mesh and (when `textured`) the texture of `levels`
  // mip levels off the main thread, taking them from `data`; false when no
  // shared context can be had (then they are uploaded here).
  bool StartUploadJob(MapPreviewData& data, bool textured, int levels);
  // What the thread of its own made is deleted there, by the context that
  // made it, after this context's last use of it (behind a fence): the two
  // contexts never free one object's memory while the other still uses it.
  // Deleted here when the thread is gone. Zero names are passed over.
  void FreeThere(std::vector<GLuint> textures, std::vector<GLuint> buffers = {});
  // A drawing target's textures freed by their maker (the thread of its own
  // when they were adopted from it), its framebuffer here.
  void ReleaseTarget(MapPreviewTarget& target);
  // Frees what an upload made, there.
  void FreeUpload(UploadJob& job);
  // Posts a task to the thread of its own that sets `done` and wakes the
  // waiter once it ran.
  void PostJob(std::function<void()> run, std::atomic<bool>& done);
  // Takes over the picture the thread finished, if it has.
  void CollectPicture();
  // Starts the thread of its own (workerFailed_ when the driver gives no
  // context for it); frees what it keeps, there, and ends it.
  void StartWorker();
  void StopWorker();
  // Uploads of abandoned installs: what they made is freed once their thread
  // ends (`wait`: waits for it).
  void CollectAbandonedUploads(bool wait);
  // One step of the install within `left` of the slice's work (any size when
  // it is the slice's `first`), its work put in `work`; false when the
  // step does not fit and waits for the next slice.
  bool InstallStep(size_t left, bool first, size_t& work);
  // The steps, in their order.
  bool CheckInstallData();
  bool StartThreadUpload();
  bool TakeThreadUpload();
  bool StoreMeshBuffer(size_t left, bool first, size_t& work);
  bool UploadMeshPart(size_t left, bool first, size_t& work);
  bool StoreTexture(size_t left, bool first, size_t& work);
  bool UploadTextureRows(size_t left, bool first, size_t& work);
  bool FilterMipRows(size_t left, bool first, size_t& work);
  // Ends the install; a failed one deletes what it made.
  void FinishInstall(bool ok);
  void DropInstall();
  void DeleteObjects();
  // A texture with every mip level of a `width` x `height` base; `there`:
  // made by the thread of its own (and deleted there).
  struct TextureStore {
    GLuint name = 0;
    int width = 0;
    int height = 0;
    bool there = false;
  };
  // The terrain texture's size; the one kept aside by ResetForNextMap.
  TextureStore terrainStore_;
  TextureStore keptTexture_;
  // The mesh buffers were made by the thread of its own.
  bool buffersThere_ = false;
  std::unique_ptr<PendingInstall> install_;
  // The thread of its own and what it keeps between pictures (its context's
  // objects, freed there when this viewer goes).
  std::unique_ptr<GLWorkerThread> worker_;
  bool workerFailed_ = false;
  std::shared_ptr<PictureDrawer> drawer_;
  std::unique_ptr<UploadJob> uploadJob_;
  std::vector<std::unique_ptr<UploadJob>> abandonedUploads_;
  // What the installed map's pictures drawn elsewhere are drawn from (made
  // when the install through the thread ended), and the picture under way.
  std::shared_ptr<const PictureScene> scene_;
  std::unique_ptr<PictureJob> pictureJob_;
  std::string pictureError_;
  bool installOk_ = false;
  SliceReport lastSlice_;
};

}  // namespace palvestrine
