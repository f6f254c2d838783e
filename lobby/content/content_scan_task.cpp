/*
 * Runs one content scan at a time, by default on a thread of its own, and hands the result back
 * through a future. Start stores the future in pending_, and Poll or Wait takes it out through
 * Collect; a valid pending_ marks the task as busy, even after the scan itself has ended. The map
 * names of a successful scan stay here and are copied into the next one.
 */
#include "lobby/content/content_scan_task.h"

#include <chrono>
#include <exception>
#include <string>
#include <utility>

namespace palvestrine {

LocalContentScanTask::LocalContentScanTask()
    : launcher_([this](Settings settings) {
        // The readers and the known names are copied as the scan starts, so setting another reader
        // meanwhile affects only the next scan.
        return std::async(std::launch::async, [copy = std::move(settings), reader = mapInfoReader_,
                                               known = knownMapNames_, refusal = mapRefusalReader_] {
          return LocalContentScanner(reader, known, refusal).Scan(copy);
        });
      }) {}

LocalContentScanTask::~LocalContentScanTask() {
  if (pending_.valid()) pending_.wait();
}

bool LocalContentScanTask::Start(Settings settings, std::string* error) {
  if (pending_.valid()) {
    if (error) *error = "a scan is still running";
    return false;
  }
  // No thread for the scan (std::system_error) must not end the program.
  try {
    pending_ = launcher_(std::move(settings));
  } catch (const std::exception& e) {
    pending_ = {};
    if (error) *error = e.what();
    return false;
  }
  if (pending_.valid()) return true;
  if (error) *error = "no scan was started";
  return false;
}

bool LocalContentScanTask::IsRunning() const { return pending_.valid(); }

std::optional<LocalContentScanResult> LocalContentScanTask::Poll() {
  if (!pending_.valid()) return std::nullopt;
  if (pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
  return Collect();
}

std::optional<LocalContentScanResult> LocalContentScanTask::Wait() {
  if (!pending_.valid()) return std::nullopt;
  return Collect();
}

LocalContentScanResult LocalContentScanTask::Collect() {
  LocalContentScanResult result;
  // get() leaves the future empty whether it returns or throws.
  try {
    result.database = pending_.get();
    // Reached only when get() returned: a failed scan leaves the earlier names for the next one.
    knownMapNames_ = result.database->known_map_names;
  } catch (const std::exception& e) {
    result.failure = e.what();
  } catch (...) {
    result.failure = "unknown error";
  }
  return result;
}

}  // namespace palvestrine
