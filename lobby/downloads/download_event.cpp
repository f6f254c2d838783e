/*
 * Builds the Running events that follow one content item, putting its kind, name and detail into
 * the log text and keeping item, name and percent as separate fields.
 */
#include "lobby/downloads/download_event.h"

namespace palvestrine {

namespace {

const char* ItemWord(DownloadItem item) {
  switch (item) {
    case DownloadItem::Engine: return "engine";
    case DownloadItem::Game: return "game";
    case DownloadItem::Map: return "map";
    case DownloadItem::None: break;
  }
  return "";
}

}  // namespace

DownloadEvent ItemEvent(DownloadItem item, const std::string& name, const std::string& detail, int percent) {
  // Map, "Red Rock" and "40%" give "map download Red Rock: 40%".
  return {Running, std::string(ItemWord(item)) + " download " + name + ": " + detail, false, item, name, percent};
}

DownloadEvent ItemPercentEvent(DownloadItem item, const std::string& name, int percent) {
  return ItemEvent(item, name, std::to_string(percent) + "%", percent);
}

}  // namespace palvestrine
