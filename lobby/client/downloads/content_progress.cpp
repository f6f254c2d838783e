/*
 * Turns download events into the progress bars of a battle's engine, game and map, each a percent
 * paired with a failed mark. BarOf finds the pair for an item, and the writers go through it, so
 * an item without a bar changes nothing. Follow moves the bars from events, while Show and
 * ShowFailed set one directly.
 */
#include "lobby/client/downloads/content_progress.h"

#include <algorithm>

namespace palvestrine {

namespace {

struct Bar {
  int* percent;
  bool* failed;
};

Bar BarOf(ContentProgress& progress, DownloadItem item) {
  switch (item) {
    case DownloadItem::Engine: return {&progress.enginePercent, &progress.engineFailed};
    case DownloadItem::Game: return {&progress.gamePercent, &progress.gameFailed};
    case DownloadItem::Map: return {&progress.mapPercent, &progress.mapFailed};
    case DownloadItem::None: break;
  }
  return {nullptr, nullptr};
}

}  // namespace

void ContentProgress::Reset() {
  mapDownloadPending = false;
  pendingMapName.clear();
  pendingMapIndexAsked = false;
  pendingMapIndexArrived = false;
  pendingMapWaitReported = false;
}

void ContentProgress::Follow(const DownloadEvent& event) {
  if (event.state == Cancelled) {
    for (const DownloadItem item : {DownloadItem::Engine, DownloadItem::Game, DownloadItem::Map}) {
      const Bar bar = BarOf(*this, item);
      // No null check is needed here: the list above leaves out None, the item whose pair is null.
      if (!*bar.failed) *bar.percent = -1;
    }
    return;
  }
  const Bar bar = BarOf(*this, event.item);
  if (!bar.percent) return;
  if (event.item == DownloadItem::Map && !event.itemName.empty()) mapPercentName = event.itemName;
  if (event.outcome == ItemOutcome::Failed || event.state == Failed) {
    *bar.percent = 0;
    *bar.failed = true;
    return;
  }
  *bar.failed = false;
  // Done: a finished download's bar would only stand there at 100%; a
  // cancelled one goes no further.
  if (event.outcome == ItemOutcome::Arrived || event.outcome == ItemOutcome::Cancelled || event.state == Complete) {
    *bar.percent = -1;
    return;
  }
  // A percent below 0 means the event names none: a bar at 40 stays at 40, and a hidden one at -1
  // becomes 0. A percent of 130 shows as 100.
  if (event.percent >= 0) {
    *bar.percent = std::min(event.percent, 100);
  } else if (*bar.percent < 1) {
    *bar.percent = 0;
  }
}

void ContentProgress::Show(DownloadItem item, int percent) {
  const Bar bar = BarOf(*this, item);
  if (!bar.percent) return;
  *bar.percent = percent;
  *bar.failed = false;
}

void ContentProgress::ShowFailed(DownloadItem item) {
  const Bar bar = BarOf(*this, item);
  if (!bar.percent) return;
  *bar.percent = 0;
  *bar.failed = true;
}

}  // namespace palvestrine
