// The 18 built-in console commands. Each output line is one log entry.

#include <cstdarg>

#include "framework/core/console_shell.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/core/text_and_time.h"
#include "framework/core/timer.h"
#include "platform/process_status.h"

namespace {

// Not owned: whoever installs a view must take it out with SetConsoleShell(nullptr) before
// destroying it. Handlers fetch it on each run and must expect null.
ConsoleShell* g_consoleShell = nullptr;

using Args = std::vector<std::string>;

// "1", "on", "true" switch on; "0", "off", "false" off; anything else toggles.
bool OnOffArgument(const Args& args, bool current) {
  // Only the first argument is read, in any letter case: "wireframe ON" switches on, while
  // "wireframe", "wireframe toggle" and an unknown word all flip the current state.
  if (args.empty()) return !current;
  const std::string word = AsciiLower(args.front());
  if (word == "1" || word == "on" || word == "true") return true;
  if (word == "0" || word == "off" || word == "false") return false;
  return !current;
}

// printf-style text; the handlers pass it to Log::Write themselves so that each
// entry carries its handler's source location.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The format attribute on the declaration lets the compiler check arguments against the format,
// which is why callers cast the frame number to match %llu. A std::string must be passed through
// c_str().
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Log::FormatV(format, args);
  va_end(args);
  return text;
}

// The core's timers are null until its services are created and again once they are released; such
// a timer reads as 0 instead of being dereferenced.
double Elapsed(const std::unique_ptr<Timer>& timer) { return timer ? timer->Elapsed() : 0.0; }

void Help(const Args&) {
  for (const auto& [name, help] : Log::ListCommands()) Log::Write(Log::Level::Info, "Console", name + " - " + help);
}

void Quit(const Args&) {
  // Only lowers the flag and returns; no service is torn down inside the handler, which may itself
  // have been called from one of them.
  if (g_core) g_core->running = false;
}

void Fps(const Args&) {
  // Without a core the rates print as 0.0, a value ClampRates would never leave, so it cannot be
  // mistaken for a clamped setting.
  Log::Write(Log::Level::Info, "Performance",
             Format("frame=%llu target_fps=%.1f capture_fps=%.1f", static_cast<unsigned long long>(Log::GetFrame()),
                    g_core ? static_cast<double>(g_core->Rate) : 0.0,
                    g_core ? static_cast<double>(g_core->CaptureRate) : 0.0));
}

void Renderer(const Args&) {
  ConsoleShell* shell = GetConsoleShell();
  // A missing view and a missing renderer both fall back to the default state, so this command
  // still prints its entry, with all flags 0 and all times 0, where Wireframe reports an error.
  const ConsoleShell::RendererState state =
      (shell ? shell->Renderer() : std::nullopt).value_or(ConsoleShell::RendererState{});
  Log::Write(
      Log::Level::Info, "Renderer",
      Format("renderer_active=%d modern=%d wireframe=%d blend=%d depth=%d ui=%.6f submit=%.6f swap=%.6f", state.active,
             state.modern, state.wireframe, state.blend, state.depth, state.ui, state.submit, state.swap));
}

void DebugSamples(const Args&) {
  // One entry for each of five severities, from the lowest up, which shows what the current log
  // settings let through.
  Log::Write(Log::Level::Trace, "Debug", "Trace sample");
  Log::Write(Log::Level::Debug, "Debug", "Debug sample");
  Log::Write(Log::Level::Info, "Debug", "Info sample");
  Log::Write(Log::Level::Warning, "Debug", "Warning sample");
  Log::Write(Log::Level::Error, "Debug", "Error sample");
}

void Wireframe(const Args& args) {
  ConsoleShell* shell = GetConsoleShell();
  const auto state = shell ? shell->Renderer() : std::nullopt;
  // The current state is needed before anything is changed, because a toggle is computed from it.
  // This check also covers a null shell, so the calls below can use the pointer.
  if (!state) {
    Log::Write(Log::Level::Error, "Renderer", "No renderer available");
    return;
  }
  shell->SetWireframe(OnOffArgument(args, state->wireframe));
  // Read back rather than assumed: the entry shows what the renderer now holds, even if it did not
  // take the request. If the renderer has gone in between, 0 is printed.
  const auto after = shell->Renderer();
  Log::Write(Log::Level::Info, "Renderer", Format("wireframe=%d", after && after->wireframe));
}

void VSync(const Args& args) {
  CoreSDL* sdl = g_core ? g_core->sdl.get() : nullptr;
  if (!sdl) {
    Log::Write(Log::Level::Error, "Renderer", "No SDL context available");
    return;
  }
  sdl->SetVSync(OnOffArgument(args, sdl->vsync));
  // The field is read again after the call, so the entry reports the setting the SDL host ended up
  // with and not the word that was typed.
  Log::Write(Log::Level::Info, "Renderer", Format("vsync=%d", sdl->vsync));
}

// The result of a renderer reload: nullopt when there is no renderer.
void ReportReload(std::optional<bool> reloaded, const char* category, const char* done, const char* failed) {
  // Three outcomes come in one optional: empty means there was nothing to reload, false a reload
  // that failed, true one that worked. The first two are logged as errors.
  if (!reloaded)
    Log::Write(Log::Level::Error, category, "No renderer available");
  else
    Log::Write(*reloaded ? Log::Level::Info : Log::Level::Error, category, *reloaded ? done : failed);
}

void ReloadShaders(const Args&) {
  ConsoleShell* shell = GetConsoleShell();
  ReportReload(shell ? shell->ReloadShaders() : std::nullopt, "Shaders", "Shaders reloaded", "Shader reload failed");
}

void ReloadTextures(const Args&) {
  ConsoleShell* shell = GetConsoleShell();
  ReportReload(shell ? shell->ReloadTexture() : std::nullopt, "Textures", "Renderer texture reloaded",
               "Renderer texture reload failed");
}

void ListUnits(const Args&) {
  Log::Write(Log::Level::Info, "Units",
             "No central unit registry is exposed yet; Spring map viewers load unit/model data inside viewport "
             "windows.");
}

void ListResources(const Args&) {
  Log::Write(Log::Level::Info, "Resources", "assets=" + Paths::GetAssetsDir());
  Log::Write(Log::Level::Info, "Resources", "runtime=" + Paths::GetRuntimeDir());
  Log::Write(Log::Level::Info, "Resources", "projects=" + Paths::GetProjectsDir());
  Log::Write(Log::Level::Info, "Resources", "logs=" + Paths::GetLogsDir());
}

void Camera(const Args&) {
  ConsoleShell* shell = GetConsoleShell();
  // No view, no window manager and no focused window all arrive as nullopt and give the same
  // message; none of them is treated as an error.
  const auto window = shell ? shell->FocusedWindow() : std::nullopt;
  if (window)
    Log::Write(Log::Level::Info, "Camera", "focused window: " + std::to_string(window->id) + " " + window->title);
  else
    Log::Write(Log::Level::Info, "Camera", "No focused window");
}

void Scene(const Args&) {
  ConsoleShell* shell = GetConsoleShell();
  const auto scene = shell ? shell->Scene() : std::nullopt;
  if (!scene) {
    Log::Write(Log::Level::Error, "UI", "No Ostrel shell available");
    return;
  }
  // The two counts come from separate containers, the id map and the draw order, so they can
  // differ. The totals go out as Info and the line for each window as Debug, which lets a level
  // filter keep just the summary.
  Log::Write(Log::Level::Info, "UI", Format("windows=%zu draw_order=%zu", scene->windows, scene->drawOrder));
  for (const ConsoleShell::WindowState& window : scene->byId)
    Log::Write(Log::Level::Debug, "UI",
               Format("window %lu title='%s' visible=%d active=%d iconified=%d", window.id, window.title.c_str(),
                      window.visible, window.active, window.iconified));
}

void Stats(const Args&) {
  Log::Write(Log::Level::Info, "Performance",
             Format("frame=%llu target_fps=%.1f update=%.6f render=%.6f total=%.6f sleep=%.6f",
                    static_cast<unsigned long long>(Log::GetFrame()), g_core ? static_cast<double>(g_core->Rate) : 0.0,
                    g_core ? Elapsed(g_core->updateTimer) : 0.0, g_core ? Elapsed(g_core->renderTimer) : 0.0,
                    g_core ? Elapsed(g_core->frameTimer) : 0.0, g_core ? Elapsed(g_core->sleepTimer) : 0.0));
}

void Memory(const Args&) {
  std::vector<std::string> lines;
  // When the status cannot be read the command ends without an entry.
  if (!platform::ReadProcessStatus(lines)) return;
  for (const std::string& line : lines) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test that
    // does not scan the rest: "VmSize:" lines pass, "VmSwap:" lines do not.
    if (line.rfind("VmRSS:", 0) == 0 || line.rfind("VmSize:", 0) == 0 || line.rfind("Threads:", 0) == 0)
      Log::Write(Log::Level::Info, "Performance", line);
  }
}

}  // namespace

void SetConsoleShell(ConsoleShell* shell) { g_consoleShell = shell; }
ConsoleShell* GetConsoleShell() { return g_consoleShell; }

void Log::RegisterBuiltinCommandsUnlocked() {
  RegisterCommandUnlocked("help", "List available console commands", Help);
  // This function is a member of Log, so the lambdas here can call ClearHistory and Write
  // unqualified; the named handlers above are free functions and go through Log's public
  // interface.
  RegisterCommandUnlocked("clear", "Clear in-memory console history", [](const Args&) { ClearHistory(); });
  RegisterCommandUnlocked("quit", "Exit the application", Quit);
  RegisterCommandUnlocked("exit", "Exit the application", Quit);
  RegisterCommandUnlocked("version", "Print engine version information",
                          [](const Args&) { Write(Level::Info, "Engine", "ostrel development build"); });
  RegisterCommandUnlocked("fps", "Print current frame and rate settings", Fps);
  RegisterCommandUnlocked("renderer", "Print renderer state", Renderer);
  RegisterCommandUnlocked("debug", "Emit sample messages at several severities", DebugSamples);
  RegisterCommandUnlocked("wireframe", "Toggle renderer wireframe: wireframe [on|off|toggle]", Wireframe);
  RegisterCommandUnlocked("vsync", "Toggle vsync: vsync [on|off|toggle]", VSync);
  RegisterCommandUnlocked("reload_shaders", "Recreate the modern UI shader program", ReloadShaders);
  RegisterCommandUnlocked("reload_textures", "Reload the renderer runtime texture", ReloadTextures);
  RegisterCommandUnlocked("list_units", "List known unit systems", ListUnits);
  RegisterCommandUnlocked("list_resources", "List high-level resource roots", ListResources);
  RegisterCommandUnlocked("camera", "Print focused window/camera context", Camera);
  RegisterCommandUnlocked("scene", "Print loaded window scene summary", Scene);
  RegisterCommandUnlocked("stats", "Print runtime performance stats", Stats);
  RegisterCommandUnlocked("memory", "Print process memory usage when available", Memory);
}
