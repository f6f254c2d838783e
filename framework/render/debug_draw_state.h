#pragma once
// The debug-drawing module's state, shared by its files (not for callers).

#include <SDL2/SDL_opengl.h>

#include <set>
#include <string>
#include <vector>

#include "framework/render/debug_draw.h"

namespace DebugDraw::detail {

struct State {
  bool enabled = true;
  int currentCategory = 1;
  int categoryMask = -1;
  float defaultLineWidth = 1.8f;
  int circleSegments = 32;
  std::string currentGroup = "default";
  std::set<std::string> knownGroups;
  std::set<std::string> disabledGroups;
  std::vector<DebugDrawLine> lines;
  std::vector<DebugDrawText> texts;
  // x, y, z, r, g, b, a per vertex; its capacity survives from frame to frame.
  std::vector<float> vertexScratch;
  // The distinct line widths of one draw, likewise kept.
  std::vector<float> batchWidths;
  GLuint lineBuffer = 0;
  // The context the buffer was made in.
  void* lineBufferContext = nullptr;
  Rend* renderer = nullptr;
  bool coreProfileReported = false;
};

State& GetState();

// The three filters of adding and drawing: switch on, category unmasked, group enabled.
bool Passes(const State& state, int category, const std::string& group);

}  // namespace DebugDraw::detail
