#include "framework/core/atomic_file.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/durable_file.h"
#include "platform/thread_id.h"

namespace {
std::atomic<unsigned long long> g_tempSequence{0};
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error, unsigned mode) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (path.empty()) return fail("empty file name");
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
