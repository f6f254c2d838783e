#include "lobby/content/content_scan_task.h"

#include <chrono>
#include <exception>
#include <string>
#include <utility>

namespace palvestrine {
namespace {

LocalContentDatabase RunScan(const Settings& settings) {
  // A scan must hand back a database whatever the disk does: a failure
  // becomes a note instead of an exception that would end the program.
  try {
    return LocalContentScanner().Scan(settings);
  } catch (const std::exception& e) {
    LocalContentDatabase failed;
    failed.messages.push_back(std::string("local content scan failed: ") + e.what());
    return failed;
  } catch (...) {
    LocalContentDatabase failed;
    failed.messages.push_back("local content scan failed");
    return failed;
  }
}

}  // namespace

LocalContentScanTask::~LocalContentScanTask() {
  if (pending_.valid()) pending_.wait();
}

bool LocalContentScanTask::Start(Settings settings) {
  if (pending_.valid()) return false;
  pending_ = std::async(std::launch::async, [copy = std::move(settings)] { return RunScan(copy); });
  return true;
}

bool LocalContentScanTask::IsRunning() const { return pending_.valid(); }

std::optional<LocalContentDatabase> LocalContentScanTask::Poll() {
  if (!pending_.valid()) return std::nullopt;
  if (pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
  return pending_.get();
}

std::optional<LocalContentDatabase> LocalContentScanTask::Wait() {
  if (!pending_.valid()) return std::nullopt;
  return pending_.get();
}

}  // namespace palvestrine
