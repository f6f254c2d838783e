#pragma once
// What a download job reports as it goes: a text for the log and, when the
// text follows one item of a battle's content (its engine, game or map), that
// item, its name, its progress and whether its download has ended.

#include <string>
#include <utility>

namespace palvestrine {

// There is no 2. Cancelled: the player ended the job; neither its failure
// nor its success.
enum DownloadState : int { Idle = 0, Running = 1, Failed = 3, Complete = 4, Cancelled = 5 };

// The content item an event follows; None for the job's other texts (its
// start, its log lines, its verdict).
enum class DownloadItem { None, Engine, Game, Map };

// Where the item's own download stands. A failed item does not end its job
// (the job's state stays Running while other items follow); a cancelled one
// was cut short by the player's cancel of its job.
enum class ItemOutcome { Underway, Arrived, Failed, Cancelled };

// What a map index refresh came to, on the event that ends it.
enum class MapIndexOutcome { None, Refreshed, Failed };

struct DownloadEvent {
  DownloadEvent() = default;
  DownloadEvent(int eventState, std::string eventText, bool eventRescan, DownloadItem eventItem = DownloadItem::None,
                std::string name = {}, int eventPercent = -1, ItemOutcome eventOutcome = ItemOutcome::Underway)
      : state(eventState),
        text(std::move(eventText)),
        rescan(eventRescan),
        item(eventItem),
        itemName(std::move(name)),
        percent(eventPercent),
        outcome(eventOutcome) {}

  int state = Running;
  std::string text;
  bool rescan = false;  // the local content must be scanned again
  DownloadItem item = DownloadItem::None;
  // The item's name as the download names it; "" when the text names none.
  std::string itemName;
  // The item's progress, 0..100; -1 when the text gives none.
  int percent = -1;
  ItemOutcome outcome = ItemOutcome::Underway;
  // The job's verdict: the engine `itemName` was found but could not be
  // verified, and is installed only when the player confirms
  // (DownloadManager::QueueUnverifiedEngine).
  bool needsConfirmation = false;
  // With needsConfirmation: why the engine could not be verified, in plain
  // words ("the release host gave no checksum for it").
  std::string unverifiedReason;
  MapIndexOutcome mapIndex = MapIndexOutcome::None;
};

// The event that ends a map index refresh.
inline DownloadEvent MapIndexEvent(MapIndexOutcome outcome, std::string text) {
  DownloadEvent event(outcome == MapIndexOutcome::Refreshed ? Complete : Failed, std::move(text), false);
  event.mapIndex = outcome;
  return event;
}

// A Running event about one item, its text "<engine|game|map> download
// <name>: <detail>".
DownloadEvent ItemEvent(DownloadItem item, const std::string& name, const std::string& detail, int percent = -1);
// The same with the detail "<percent>%".
DownloadEvent ItemPercentEvent(DownloadItem item, const std::string& name, int percent);

}  // namespace palvestrine
