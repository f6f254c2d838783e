#pragma once
// What the built-in console commands read and steer in the renderer and the
// window manager. Those belong to higher layers, so the shell library, which
// knows them, implements this view (CoreConsoleShell) and installs it while the
// core's services exist. With no view installed the commands find no renderer
// and no window manager, and say so.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class ConsoleShell {
 public:
  struct RendererState {
    bool active = false;  // the renderer's ready flag
    bool modern = false;  // its OpenGL 4.6 UI pipeline exists and was set up
    bool wireframe = false;
    bool blend = false;
    bool depth = false;
    double ui = 0.0;  // the last frame's render, submit and swap seconds
    double submit = 0.0;
    double swap = 0.0;
  };
  struct WindowState {
    unsigned long id = 0;
    std::string title;
    bool visible = false;
    bool active = false;
    bool iconified = false;
  };
  struct SceneState {
    size_t windows = 0;             // entries of the window manager's id map
    size_t drawOrder = 0;           // ids in its draw order
    std::vector<WindowState> byId;  // ascending id; an empty slot reads as zeros
  };

  virtual ~ConsoleShell() = default;

  // The renderer: nullopt / false when there is none.
  virtual std::optional<RendererState> Renderer() = 0;
  virtual bool SetWireframe(bool on) = 0;
  // true when the shader program (the image texture) exists afterwards.
  virtual std::optional<bool> ReloadShaders() = 0;
  virtual std::optional<bool> ReloadTexture() = 0;

  // The window manager: nullopt when there is none.
  virtual std::optional<SceneState> Scene() = 0;
  // The focused window; nullopt when there is none or no window manager.
  virtual std::optional<WindowState> FocusedWindow() = 0;
};

// Installs the view the commands use (null: none). Main thread.
void SetConsoleShell(ConsoleShell* shell);
ConsoleShell* GetConsoleShell();
