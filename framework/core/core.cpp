/*
 * Sets up and closes the logs, sends each report to both of them, and keeps the loading screen's
 * progress. Construction brings up the clock, the log and the info log before key bindings are
 * loaded, so that trouble on the way can be reported; destruction reports first, closes the logs
 * and then releases the services. Window work is reached only through two hooks, which may be
 * empty. Loading keeps a target set by status reports and a shown value that follows it as frames
 * are drawn.
 */
#include "framework/core/core.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "framework/core/atomic_file.h"
#include "framework/core/console_shell.h"
#include "framework/core/home_sharing.h"
#include "framework/core/key_binding_registry.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/core/timer.h"
#include "platform/instance_lock.h"
#include "platform/process_status.h"
#include "platform/regular_file.h"

Core* g_core = nullptr;

namespace {
constexpr uint64_t kHistoryLimit = 4096;
// The shown loading progress climbs this much per drawn frame.
constexpr double kLoadingStep = 0.006;
}  // namespace

Core::Core() {
  // Started first because PrintV stamps info log lines with the time since this point; without a
  // clock it would stamp 0.0.
  clock = std::make_unique<Timer>();
  clock->Start();
  infoLogOn = true;
  Log::Init(Paths::GetLogsDir(), kHistoryLimit);
  Log::Write(Log::Level::Info, "Engine", "Core constructed", Log::SourceLocation{__FILE__, "Core::Core()", __LINE__});

  std::string infoLogPath = Paths::GetInfoLogFile();
  // A second copy on the same home would truncate and interleave the first
  // one's log: it logs apart, and says so.
  std::string lockError;
  const platform::InstanceLockStatus lock = platform::HoldInstanceLock(infoLogPath + ".lock", &lockError);
  std::string sharing;
  // Only a lock known to be taken moves the log to a side name. When the lock could not be
  // checked, the usual name is kept and a warning is printed once the log is open.
  if (lock == platform::InstanceLockStatus::kTaken) {
    const std::string shared = infoLogPath;
    infoLogPath = ostrel::SideInfoLogPath(shared, platform::CurrentProcessId());
    sharing = "Another copy of the program is running with the same home folder; this copy writes its log to " +
              infoLogPath + " instead of " + shared + ", and the two share their settings.";
    ostrel::SetHomeSharingNotice(sharing);
  }
  // Never through a link planted at the name: it would truncate the link's target.
  std::string why;
  infoLog_ = platform::OpenPrivateFileForWriting(infoLogPath, false, &why);
  infoLogPath_ = infoLogPath;
  // Saves that a kill cut short left their temporary files beside the files.
  for (const std::string& file : {Paths::GetWindowStateFile(), Paths::GetAppConfigFile(), Paths::GetKeyBindingsFile()})
    RemoveAtomicWriteLeftovers(std::filesystem::path(file).parent_path().string());
  if (infoLog_) {
    Print("Info log opened: %s\n", infoLogPath.c_str());
  } else {
    // With the flag off, PrintV skips the info log, so the error below still reaches the main log.
    infoLogOn = false;
    Print("<Error> Core::Core() Error opening info log '%s': %s\n", infoLogPath.c_str(), why.c_str());
  }
  if (!sharing.empty()) Print("(WW) %s\n", sharing.c_str());
  if (lock == platform::InstanceLockStatus::kFailed)
    Print("(WW) Core::Core() cannot tell whether another copy uses this home: %s\n", lockError.c_str());
  Print("Core.Core()\n");
  // Option values that start-up ignored could not be reported before the log existed.
  for (const std::string& warning : Paths::GetOptionWarnings()) Print("%s", warning.c_str());

  KeyBindings::Init(Paths::GetKeyBindingsFile());

  running = true;
  Rate = 75.0f;
  CaptureRate = 75.0f;
}

Core::~Core() {
  Print("Core.~Core()\n");
  KeyBindings::ClearStates();
  Log::Flush();
  Log::Shutdown();
  infoLogOn = false;
  // Held until the destructor ends. The flag cleared above and the null file keep PrintV from
  // locking this mutex again if a service reports while it is being released.
  std::lock_guard<std::mutex> hold(infoLogLock_);
  if (infoLog_) {
    std::fclose(infoLog_);
    infoLog_ = nullptr;
  }
  // The hooks go before the services, so nothing released below can still draw or set a title
  // through them.
  loadingFrameHook = nullptr;
  windowTitleHook = nullptr;
  // After a failed start the console's view still points at these services.
  SetConsoleShell(nullptr);
  // The application goes first and the SDL host last, so objects built on other services are
  // released while those still exist.
  app.reset();
  ostrel.reset();
  jobs.reset();
  renderTimer.reset();
  frameTimer.reset();
  totalTimer.reset();
  sleepTimer.reset();
  updateTimer.reset();
  joystick.reset();
  mouse.reset();
  keyboard.reset();
  rend.reset();
  clock.reset();
  sdl.reset();
}

void Core::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintV(format, args);
  va_end(args);
}

void Core::PrintV(const char* format, va_list args) {
  // WriteLegacyFV uses up the argument list, so the second output needs its own copy, taken
  // beforehand and ended on each path.
  va_list forInfoLog;
  va_copy(forInfoLog, args);
  Log::WriteLegacyFV("Engine", format, args);
  if (infoLogOn && infoLog_ && format) {
    std::lock_guard<std::mutex> hold(infoLogLock_);
    // Checked before writing, so a file can pass the limit by its last message. Rotation may give
    // back no file, hence the second test of infoLog_.
    if (infoLogBytes_ > Log::kMaxLogFileBytes) {
      infoLog_ = Log::RotateLogFile(infoLog_, infoLogPath_);
      infoLogBytes_ = 0;
    }
    if (infoLog_) {
      const int stamp = std::fprintf(infoLog_, "[%16.9f] ", clock ? Seconds() : 0.0);
      const int text = std::vfprintf(infoLog_, format, forInfoLog);
      // A failed write returns a negative number, which would wrap to a huge unsigned count and
      // force a rotation; it counts as 0.
      infoLogBytes_ += static_cast<uint64_t>(std::max(stamp, 0)) + static_cast<uint64_t>(std::max(text, 0));
    }
  }
  va_end(forInfoLog);
}

void Core::SetName(const std::string& name) {
  name_ = name.empty() ? "Ostrel" : name;
  if (windowTitleHook) windowTitleHook(name_);
}

void Core::ClampRates() {
  Rate = std::clamp(Rate, 1.0f, 1000.0f);
  CaptureRate = std::clamp(CaptureRate, 1.0f, 1000.0f);
}

double Core::Seconds() {
  if (!clock) return 0.0;
  clock->Stop();
  return clock->Elapsed();
}

void Core::SetLoadingStatus(const std::string& text, double fraction) {
  if (&text != &loadingStatus_) loadingStatus_ = text;
  // Written so that NaN, which fails the comparison, becomes 0 just as negative values do.
  loadingTarget_ = fraction >= 0.0 ? std::min(fraction, 1.0) : 0.0;
  // The first report of a loading phase shows its value at once; later ones are climbed to. From
  // 0.5 to 0.8 takes about 50 drawn frames at 0.006 each.
  if (!loading_) loadingShown_ = loadingTarget_;
  loading_ = true;
  if (!mainLoopStarted_) DrawLoadingFrame();
}

void Core::DrawLoadingFrame() {
  if (!loading_ || !loadingFrameHook) return;
  // The minimum keeps the bar from overshooting, and also drops it at once when a new target is
  // lower than what is shown.
  loadingShown_ = std::min(loadingShown_ + kLoadingStep, loadingTarget_);
  loadingFrameHook();
}

void Core::EndLoading() {
  loading_ = false;
  loadingStatus_.clear();
  loadingShown_ = 0.0;
  loadingTarget_ = 0.0;
  if (windowTitleHook) windowTitleHook(name_);
}

// The small tolerance absorbs rounding in the summed steps. When nothing is loading the answer is
// true.
bool Core::IsLoadingDone() const { return !loading_ || loadingTarget_ <= loadingShown_ + 0.0001; }

int Core::LoadingPercent() const { return static_cast<int>(std::lround(std::clamp(loadingShown_, 0.0, 1.0) * 100.0)); }

std::string Core::LoadingTitle() const {
  char title[256];
  // snprintf cuts the title at 255 bytes, so a very long status can push out the percentage.
  std::snprintf(title, sizeof title, "Ostrel - %s %d%%", loadingStatus_.empty() ? "Loading" : loadingStatus_.c_str(),
                LoadingPercent());
  return title;
}

void CorePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (g_core)
    g_core->PrintV(format, args);
  else
    Log::WriteLegacyFV("Engine", format, args);
  va_end(args);
}
