// The background scan of the local content: at most one runs at a time, and
// any number of requests during a scan collapse into one follow-up scan.
#include "lobby/client/content/local_content.h"

#include <optional>
#include <utility>

using namespace palvestrine;

LocalContent::LocalContent(Wiring wiring) : wiring_(std::move(wiring)) {}

void LocalContent::QueueScan() {
  if (scanTask_.IsRunning()) {
    followUp_ = true;
    wiring_.services->Log("local scan already queued");
    return;
  }
  followUp_ = false;
  wiring_.services->Log("local scan queued");
  std::string error;
  if (!scanTask_.Start(*wiring_.settings, &error)) wiring_.services->Log("local scan could not start: " + error);
}

void LocalContent::PollScan() {
  std::optional<LocalContentScanResult> result = scanTask_.Poll();
  if (!result) return;
  const bool scanned = result->database.has_value();
  if (!scanned) {
    // The last good database stays; the next request scans again.
    wiring_.services->Log("local scan failed: " + result->failure);
  } else {
    TakeOver(std::move(*result->database));
  }
  // A scan asked for during this one may be the one that sees a sync's files.
  if (!followUp_) wiring_.scanEnded(scanned);
  if (followUp_) {
    followUp_ = false;
    wiring_.services->Log("local scan follow-up queued");
    QueueScan();
  }
}

void LocalContent::EndScan() {
  scanTask_.Wait();
  followUp_ = false;
}

void LocalContent::TakeOver(LocalContentDatabase database) {
  database_ = std::move(database);
  ++revision_;
  wiring_.tookOver();
  wiring_.services->Log("local scan: engines=" + std::to_string(database_.engines.size()) + " maps=" +
                        std::to_string(database_.maps.size()) + " games=" + std::to_string(database_.games.size()));
}

void LocalContent::SetMapRefusalReader(MapRefusalReader reader) {
  readRefusal_ = reader;
  scanTask_.SetMapRefusalReader(std::move(reader));
}

void LocalContent::NoteMapRefusal(const std::filesystem::path& archive) {
  if (!readRefusal_) return;
  const std::string why = readRefusal_(archive);
  bool changed = false;
  for (MapRecord& map : database_.maps) {
    if (map.path != archive || map.refusal == why) continue;
    map.refusal = why;
    changed = true;
  }
  if (!changed) return;
  ++revision_;
  wiring_.tookOver();
}
