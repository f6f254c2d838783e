// The content bars follow the download manager's typed events: an item's
// percent, its arrival (the bar goes) and its failure (the bar stays, marked).
// A text that only mentions a download moves nothing.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/client/downloads/content_progress.h"

using namespace palvestrine;

namespace {

std::vector<int> Percents(const ContentProgress& p) { return {p.enginePercent, p.gamePercent, p.mapPercent}; }
std::vector<bool> Failures(const ContentProgress& p) { return {p.engineFailed, p.gameFailed, p.mapFailed}; }

DownloadEvent Arrived(DownloadItem item, const std::string& name) {
  DownloadEvent event = ItemPercentEvent(item, name, 100);
  event.outcome = ItemOutcome::Arrived;
  return event;
}

DownloadEvent ItemFailed(DownloadItem item, const std::string& name) {
  DownloadEvent event = ItemEvent(item, name, "failed: not on the map mirror");
  event.outcome = ItemOutcome::Failed;
  return event;
}

TEST(ContentProgress, BarsFollowTheTypedFieldsOfTheEvents) {
  struct Step {
    DownloadEvent event;
    std::vector<int> percents;  // engine, game, map
    std::vector<bool> failed;
    const char* mapName;
  };
  const std::vector<Step> steps = {
      {{Running, "sync started for battle 12", false}, {-1, -1, -1}, {false, false, false}, ""},
      // Texts that only mention a download are no download events.
      {{Running, "sync: see map download Red Rock: 45%", false}, {-1, -1, -1}, {false, false, false}, ""},
      {{Running, "game download Velmarch 1.4: 30%", false}, {-1, -1, -1}, {false, false, false}, ""},
      {ItemPercentEvent(DownloadItem::Game, "Velmarch 1.4", 0), {-1, 0, -1}, {false, false, false}, ""},
      {ItemEvent(DownloadItem::Game, "Velmarch 1.4", "pr-downloader"), {-1, 0, -1}, {false, false, false}, ""},
      {ItemEvent(DownloadItem::Map, "Red Rock", "trying Red Rock.sd7"), {-1, 0, 0}, {false, false, false}, "Red Rock"},
      {ItemPercentEvent(DownloadItem::Map, "Red Rock", 45), {-1, 0, 45}, {false, false, false}, "Red Rock"},
      // Without a percent an item already under way keeps its bar.
      {ItemEvent(DownloadItem::Map, "Red Rock", "matched mirror file red_rock.sd7"),
       {-1, 0, 45},
       {false, false, false},
       "Red Rock"},
      {ItemFailed(DownloadItem::Engine, "105.1"), {0, 0, 45}, {true, false, false}, "Red Rock"},
      {Arrived(DownloadItem::Map, "Red Rock"), {0, 0, -1}, {true, false, false}, "Red Rock"},
      {Arrived(DownloadItem::Game, "Velmarch 1.4"), {0, -1, -1}, {true, false, false}, "Red Rock"},
      // A sync's verdict names no item: the bars stay as their items left them.
      {{Failed, "sync failed\nengine 105.1 failed: no source offers this engine version", false},
       {0, -1, -1},
       {true, false, false},
       "Red Rock"},
      // A new download of the item starts its bar afresh.
      {ItemPercentEvent(DownloadItem::Engine, "105.1", 0), {0, -1, -1}, {false, false, false}, "Red Rock"},
      {ItemPercentEvent(DownloadItem::Map, "Blue_Lake.sd7", 140), {0, -1, 100}, {false, false, false}, "Blue_Lake.sd7"},
      // A job's Failed or Complete event about an item ends that item too.
      {{Failed, "map download failed: could not create map directory: denied", false, DownloadItem::Map},
       {0, -1, 0},
       {false, false, true},
       "Blue_Lake.sd7"},
      {{Complete, "engine download 105.1: unpacked", false, DownloadItem::Engine},
       {-1, -1, 0},
       {false, false, true},
       "Blue_Lake.sd7"},
  };
  ContentProgress progress;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.event.text);
    progress.Follow(s.event);
    EXPECT_EQ(Percents(progress), s.percents);
    EXPECT_EQ(Failures(progress), s.failed);
    EXPECT_EQ(progress.mapPercentName, s.mapName);
  }
}

// A cancelled item leaves no bar; the cancelled job's end takes away the bars
// still under way (an item that never started too) and keeps a failure marked.
TEST(ContentProgress, ACancelTakesAwayTheBarsUnderWay) {
  ContentProgress progress;
  progress.Show(DownloadItem::Engine, 0);
  progress.Show(DownloadItem::Game, 0);
  progress.Show(DownloadItem::Map, 0);
  progress.Follow(ItemFailed(DownloadItem::Engine, "105.1"));
  progress.Follow(ItemPercentEvent(DownloadItem::Game, "Velmarch 1.4", 40));
  DownloadEvent cut = ItemEvent(DownloadItem::Game, "Velmarch 1.4", "cancelled");
  cut.outcome = ItemOutcome::Cancelled;
  progress.Follow(cut);
  EXPECT_EQ(Percents(progress), (std::vector<int>{0, -1, 0}));
  EXPECT_EQ(Failures(progress), (std::vector<bool>{true, false, false}));
  progress.Follow({Cancelled, "sync cancelled", false});
  EXPECT_EQ(Percents(progress), (std::vector<int>{0, -1, -1}));
  EXPECT_EQ(Failures(progress), (std::vector<bool>{true, false, false}));
}

TEST(ContentProgress, BarsSetFromOutsideForgetAFailure) {
  ContentProgress progress;
  progress.ShowFailed(DownloadItem::Map);
  EXPECT_EQ(progress.mapPercent, 0);
  EXPECT_TRUE(progress.mapFailed);
  progress.Show(DownloadItem::Map, 0);
  EXPECT_FALSE(progress.mapFailed);
  progress.Show(DownloadItem::Engine, 100);
  progress.Show(DownloadItem::None, 50);
  EXPECT_EQ(Percents(progress), (std::vector<int>{100, -1, 0}));
}

}  // namespace
