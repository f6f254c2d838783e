// The Downloads page's view of the mirror index is made on a worker: the
// page keeps the view it has until the new one is ready, and a change of the
// index or of the local content makes a new one.
#include "lobby/downloads/mirror_index_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace palvestrine;
using ::testing::ElementsAre;

namespace {

void SetIndex(DownloadManager& downloads, const std::vector<std::string>& names) {
  std::vector<MapIndexEntry> index;
  for (const std::string& name : names) index.push_back({name, "http://127.0.0.1:1/" + name, {}});
  downloads.FinishWorker(Complete, &index);
}

TEST(MirrorIndexWorker, ViewsFollowTheIndexAndTheLocalMapsWithoutHoldingTheCaller) {
  DownloadManager downloads;
  SetIndex(downloads, {"Lake Isle v4a.sd7", "Tundra.sd7"});
  LocalContentDatabase database;
  MapRecord tundra;
  tundra.name = "Tundra";
  tundra.file_name = "Tundra.sdz";
  database.maps.push_back(tundra);

  MirrorIndexWorker worker;
  EXPECT_EQ(worker.Poll(downloads, 1, database), nullptr);  // the first is being made
  worker.Wait();
  std::shared_ptr<const MirrorIndexView> view = worker.Poll(downloads, 1, database);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->index->size(), 2u);
  EXPECT_THAT(view->nameKeys, ElementsAre("lakeislev4asd7", "tundrasd7"));
  EXPECT_THAT(view->local, ElementsAre(0, 1));
  // Nothing moved: the same view, nothing made again.
  EXPECT_EQ(worker.Poll(downloads, 1, database), view);
  worker.Wait();
  EXPECT_EQ(worker.Poll(downloads, 1, database), view);

  // New local content: the old view stays until the new one is in.
  database.maps.clear();
  EXPECT_EQ(worker.Poll(downloads, 2, database), view);
  worker.Wait();
  view = worker.Poll(downloads, 2, database);
  EXPECT_THAT(view->local, ElementsAre(0, 0));
  EXPECT_EQ(view->localRevision, 2u);

  // A new index.
  SetIndex(downloads, {"Alpha.sd7"});
  worker.Poll(downloads, 2, database);
  worker.Wait();
  view = worker.Poll(downloads, 2, database);
  ASSERT_EQ(view->index->size(), 1u);
  EXPECT_EQ(view->index->front().name, "Alpha.sd7");
}

}  // namespace
