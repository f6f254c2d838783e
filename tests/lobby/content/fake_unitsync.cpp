// A stand-in for the engine's unitsync library, loaded by the tests like the
// real one. It appends each call to the file named by FAKE_UNITSYNC_LOG,
// fails Init with the error text in FAKE_UNITSYNC_FAIL_INIT, and has sides
// ("Red", no name, "Blue") only while FAKE_UNITSYNC_GAME is mounted. Broken
// the way a bad build might be: FAKE_UNITSYNC_SIDES claims that many sides
// instead, and FAKE_UNITSYNC_ENDLESS_ERRORS makes a failed Init's error queue
// never run dry. Built with FAKE_UNITSYNC_PARTIAL it lacks GetSideName and the
// file calls.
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
  if (!game || g_mounted != game) return 0;
  const char* sides = std::getenv("FAKE_UNITSYNC_SIDES");
  return sides && *sides ? std::atoi(sides) : 3;
}
#ifndef FAKE_UNITSYNC_PARTIAL
__attribute__((visibility("default"))) const char* GetSideName(int side) {
  static std::string buffer;
  if (side == 1) return nullptr;
  buffer = side == 0 ? "Red" : side == 2 ? "Blue" : "Side " + std::to_string(side);
  return buffer.c_str();
}
__attribute__((visibility("default"))) int OpenFileVFS(const char*) { return -1; }
__attribute__((visibility("default"))) void CloseFileVFS(int) {}
__attribute__((visibility("default"))) int ReadFileVFS(int, unsigned char*, int) { return -1; }
__attribute__((visibility("default"))) int FileSizeVFS(int) { return -1; }
#endif
__attribute__((visibility("default"))) const char* GetNextError() {
  static std::string buffer;
  const char* endless = std::getenv("FAKE_UNITSYNC_ENDLESS_ERRORS");
  if (endless && *endless) return endless;
  if (g_error.empty()) return nullptr;
  buffer.swap(g_error);
  g_error.clear();
  return buffer.c_str();
}

}  // extern "C"
