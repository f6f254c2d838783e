#include "framework/core/json_file.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/durable_file.h"
#include "platform/thread_id.h"

namespace {
std::atomic<unsigned long long> g_tempSequence{0};
}

bool WriteJsonFileAtomic(const std::string& path, const nlohmann::json& document, std::string* error,
                         unsigned mode) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (path.empty()) return fail("empty file name");

  // Serialise first: a document that cannot be written leaves no trace on disk.
  std::string bytes = document.dump(2, ' ', false);
  bytes += '\n';

  const std::filesystem::path target(path);
  if (target.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return fail("cannot create folder '" + target.parent_path().string() + "': " + ec.message());
  }
  const std::string temp = path + ".tmp.pid." + std::to_string(platform::CurrentThreadId()) + "." +
                           std::to_string(g_tempSequence.fetch_add(1));
  return platform::ReplaceFileWith(path, temp, bytes, mode, error);
}

std::string KeepBrokenJsonFile(const std::string& path, std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return std::string();
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return fail("'" + path + "' is not a regular file");
  for (int n = 1; n < 100; ++n) {
    const std::string kept = path + ".bad" + (n == 1 ? "" : "." + std::to_string(n));
    if (std::filesystem::symlink_status(kept, ec).type() != std::filesystem::file_type::not_found) continue;
    std::filesystem::rename(path, kept, ec);
    if (ec) return fail("cannot move '" + path + "' to '" + kept + "': " + ec.message());
    return kept;
  }
  return fail("no free name left for a copy of '" + path + "'");
}
