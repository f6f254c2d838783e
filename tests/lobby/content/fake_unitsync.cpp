// A stand-in for the engine's unitsync library, loaded by the tests like the
// real one. It appends each call to the file named by FAKE_UNITSYNC_LOG,
// fails Init with the error text in FAKE_UNITSYNC_FAIL_INIT, and has sides
// ("Red", no name, "Blue") only while FAKE_UNITSYNC_GAME is mounted. Built
// with FAKE_UNITSYNC_PARTIAL it lacks GetSideName and the file calls.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string g_mounted;
std::string g_error;

void Record(const std::string& call) {
  const char* log = std::getenv("FAKE_UNITSYNC_LOG");
  if (!log || !*log) return;
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "%s\n", call.c_str());
    std::fclose(f);
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int Init(bool isServer, int id) {
  Record("Init " + std::to_string(isServer) + " " + std::to_string(id));
  const char* fail = std::getenv("FAKE_UNITSYNC_FAIL_INIT");
  if (fail && *fail) {
    g_error = fail;
    return 0;
  }
  return 1;
}
__attribute__((visibility("default"))) void UnInit() { Record("UnInit"); }
__attribute__((visibility("default"))) void RemoveAllArchives() {
  Record("RemoveAllArchives");
  g_mounted.clear();
}
__attribute__((visibility("default"))) void AddAllArchives(const char* name) {
  Record(std::string("AddAllArchives ") + name);
  g_mounted = name;
}
__attribute__((visibility("default"))) int GetSideCount() {
  const char* game = std::getenv("FAKE_UNITSYNC_GAME");
  return game && g_mounted == game ? 3 : 0;
}
#ifndef FAKE_UNITSYNC_PARTIAL
__attribute__((visibility("default"))) const char* GetSideName(int side) {
  static std::string buffer;
  if (side == 1) return nullptr;
  buffer = side == 0 ? "Red" : "Blue";
  return buffer.c_str();
}
__attribute__((visibility("default"))) int OpenFileVFS(const char*) { return -1; }
__attribute__((visibility("default"))) void CloseFileVFS(int) {}
__attribute__((visibility("default"))) int ReadFileVFS(int, unsigned char*, int) { return -1; }
__attribute__((visibility("default"))) int FileSizeVFS(int) { return -1; }
#endif
__attribute__((visibility("default"))) const char* GetNextError() {
  static std::string buffer;
  if (g_error.empty()) return nullptr;
  buffer.swap(g_error);
  g_error.clear();
  return buffer.c_str();
}

}  // extern "C"
