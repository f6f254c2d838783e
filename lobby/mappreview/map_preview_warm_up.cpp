/*
 * Installs a tiny made-up map in a MapViewer of its own and draws it once with DrawMapPreview, so
 * that the driver meets the preview's GL work early. The GL state to be kept is read first, the
 * viewer lives and dies in an inner scope, and the state is written back after that. The result
 * tells whether the picture was drawn: a failed install or an incomplete framebuffer gives false,
 * with the state still put back.
 */
#include "lobby/mappreview/map_preview_warm_up.h"

#include <SDL2/SDL_video.h>

#include <utility>
#include <vector>

#include "framework/render/gl_loader.h"
#include "lobby/mappreview/map_preview_camera.h"
#include "lobby/mappreview/map_viewer.h"

namespace palvestrine {
namespace {

constexpr int kSide = 16;
constexpr int kTextureSide = 8;  // a few mip levels, each filtered by a blit

// Two triangles over a 2x2-square map, a slope for the light, with a
// texture of a few colours: the vertex layout and states of a real map.
MapPreviewData WarmUpMap() {
  MapPreviewData data;
  data.map.loaded = true;
  data.map.width = 2;
  data.map.height = 2;
  data.map.squareSize = 8;
  data.map.minHeight = 0.0f;
  data.map.maxHeight = 8.0f;
  data.map.water = true;
  const float corners[4][2] = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
  for (int i = 0; i < 4; ++i) {
    const float x = corners[i][0], z = corners[i][1];
    // Eight floats a vertex: position, normal, texture coordinates. The corner (8, -8) becomes
    // position (8, 8, -8) with texture coordinates (1, 0), so the ground rises from 0 to 8 along
    // x.
    data.vertices.insert(data.vertices.end(),
                         {x, x > 0 ? 8.0f : 0.0f, z, -0.4f, 0.9f, 0.0f, x > 0 ? 1.0f : 0.0f, z > 0 ? 1.0f : 0.0f});
  }
  data.indices = {0, 1, 2, 0, 2, 3};
  data.textureWidth = kTextureSide;
  data.textureHeight = kTextureSide;
  data.textureReady = true;
  data.texturePixels.resize(size_t{kTextureSide} * kTextureSide * 4);
  // The cast wraps at 256, so neighbouring bytes differ: byte 6 is 222, byte 7 is 259 - 256 = 3.
  for (size_t i = 0; i < data.texturePixels.size(); ++i) data.texturePixels[i] = static_cast<uint8_t>(i * 37);
  return data;
}

}  // namespace

bool WarmUpMapPreviewDrawing() {
  // The context is checked first because CanDrawInCurrentContext itself calls GL, which needs one.
  if (!SDL_GL_GetCurrentContext() || !MapViewer::CanDrawInCurrentContext()) return false;
  GLint drawFramebuffer = 0, readFramebuffer = 0, viewport[4] = {}, scissorBox[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);

  bool drawn = false;
  {
    MapViewer viewer;
    // Strictly between the map's heights 0 and 8; at or beyond either of them DrawWater would draw
    // nothing.
    viewer.waterHeight = 4.0f;
    if (viewer.Install(WarmUpMap())) {
      // The window stays untouched: the picture is copied into a framebuffer
      // of its own.
      GLuint colour = 0, framebuffer = 0;
      glGenTextures(1, &colour);
      glBindTexture(GL_TEXTURE_2D, colour);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glBindTexture(GL_TEXTURE_2D, 0);
      GLLoader::GenFramebuffers(1, &framebuffer);
      GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
      GLLoader::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
      if (colour && framebuffer && GLLoader::CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        MapPreviewCamera camera;
        FitMapCamera(camera, viewer);
        // The caller's scissor box belongs to its own drawing and could cut off part of this 16 x
        // 16 picture.
        glDisable(GL_SCISSOR_TEST);
        drawn = DrawMapPreview(viewer, camera, {-1, 1, 1, -1}, kSide, kSide, {StartRect{0, 0, 0, 100, 100}}, false);
      }
      // Bound back before the deletion, since deleting a bound framebuffer resets its binding to
      // zero.
      GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
      if (framebuffer) GLLoader::DeleteFramebuffers(1, &framebuffer);
      if (colour) glDeleteTextures(1, &colour);
    }
  }
  // Reached after the viewer's destructor and also when Install failed, so both bindings are put
  // back whichever way was taken.
  GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  GLLoader::BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
  if (scissor)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
  return drawn;
}

}  // namespace palvestrine
