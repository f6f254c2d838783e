#pragma once
// Input piled up on the X connection (keys typed while the window was held)
// reaches SDL a slice at a time. SDL reads Xlib's whole queue in one call and,
// for every key release, looks through all of it for an auto-repeat press: a
// backlog of n keys costs n * n and SDL's own queue drops what is past 65,535
// events. Input events beyond the slice are held back as Xlib reads them from
// the connection, so what SDL reads in one turn stays bounded and keys typed
// meanwhile wait behind the older ones. Other events (selection requests,
// window close, resizes, map notifications SDL waits for) are never held.

#include <cstddef>
#include <memory>

struct SDL_Window;

namespace platform {

class X11InputBacklog {
 public:
  // One watcher a connection: neither copied nor moved.
  X11InputBacklog();
  ~X11InputBacklog();

  // Watches the input of the X connection behind the SDL window; at most
  // `slice` input events reach Xlib's queue per turn. False when the window
  // is not on X or another backlog watches already (then the calls below do
  // nothing).
  bool Attach(SDL_Window* window, size_t slice);
  // Stops watching; input still held is dropped (its window is going).
  void Detach();
  // Starts a turn, before SDL reads the connection: puts the next slice of
  // held input at the head of Xlib's queue. Returns how many events.
  size_t HandBack();
  // Input events read from the connection and not yet handed to SDL.
  size_t Held() const;

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace platform
