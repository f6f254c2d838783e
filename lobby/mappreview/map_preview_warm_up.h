#pragma once
// Readies the driver for the map preview before one is shown: a driver
// compiles its programs for a texture store, a filtering blit and a
// textured, lit terrain draw at their first use, which on a software
// rasteriser holds the first preview's frames for most of a second.

namespace palvestrine {

// Installs a map of a few samples and draws it, with water and a start box,
// into a small framebuffer of its own, as the preview draws; frees it all
// and leaves the window's pixels and the bindings, viewport and scissor as
// they were. False, doing nothing, without a current compatibility-profile
// context. Main thread.
bool WarmUpMapPreviewDrawing();

}  // namespace palvestrine
