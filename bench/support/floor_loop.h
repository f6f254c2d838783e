#pragma once
// The floors frame figures are measured beside, in the same run: a bare
// SDL2 + GL window of the same size, cleared and swapped at the same rate,
// and the same window shading a given coverage the cheapest way the
// program's own shaders allow.

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/cpu_time.h"
#include "framework/render/gl_loader.h"
#include "framework/render/ui_shader.h"

namespace bench {

// How many times over a frame covers the window, by how the rasteriser fills
// it: untextured and unblended, untextured and blended, textured (blended,
// as text is).
struct FloorCover {
  double unblended = 0.0;
  double blended = 0.0;
  double textured = 0.0;
};

namespace floor_detail {

struct Vertex {
  float x, y, u, v;
  uint8_t r, g, b, a;
};

// Whole-window strips in normalised coordinates, one after another from the
// bottom, until `cover` windows are covered.
inline void AddStrips(std::vector<Vertex>& out, double cover, uint8_t alpha) {
  while (cover > 1e-6) {
    const float share = static_cast<float>(cover >= 1.0 ? 1.0 : cover);
    const float top = -1.0f + 2.0f * share;
    const Vertex a{-1.0f, -1.0f, 0.0f, 0.0f, 40, 60, 90, alpha};
    const Vertex b{1.0f, -1.0f, 1.0f, 0.0f, 40, 60, 90, alpha};
    const Vertex c{1.0f, top, 1.0f, share, 40, 60, 90, alpha};
    const Vertex d{-1.0f, top, 0.0f, share, 40, 60, 90, alpha};
    out.insert(out.end(), {a, b, c, a, c, d});
    cover -= share;
  }
}

inline GLuint Program(const std::string& vertex, const std::string& fragment) {
  const auto compile = [](GLenum type, const std::string& source) {
    const GLuint shader = GLLoader::CreateShader(type);
    const char* text = source.c_str();
    GLLoader::ShaderSource(shader, 1, &text, nullptr);
    GLLoader::CompileShader(shader);
    GLint ok = 0;
    GLLoader::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0u;
  };
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
  if (!vs || !fs) return 0;
  const GLuint program = GLLoader::CreateProgram();
  GLLoader::AttachShader(program, vs);
  GLLoader::AttachShader(program, fs);
  GLLoader::LinkProgram(program);
  GLLoader::DeleteShader(vs);
  GLLoader::DeleteShader(fs);
  GLint ok = 0;
  GLLoader::GetProgramiv(program, GL_LINK_STATUS, &ok);
  return ok ? program : 0u;
}

// Shades `cover` each frame with three draws: the program's solid shader
// unblended, then blended, then its textured one over a glyph-like texture
// sampled nearest at one texel a pixel, as a line of text drawn from the
// line pages is (a glyph drawn alone is sampled linearly, which costs more).
class CoverDrawer {
 public:
  bool Open(int width, int height, const FloorCover& cover, std::string& error) {
    int major = 0;
    int minor = 0;
    UiShader::ParseGLVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)), major, minor);
    const int glsl = UiShader::VersionFor(major, minor);
    solid_ = Program(UiShader::VertexSource(glsl), UiShader::SolidFragmentSource(glsl));
    textured_ = Program(UiShader::VertexSource(glsl), UiShader::TexturedFragmentSource(glsl));
    if (!solid_ || !textured_) {
      error = "floor: the UI shaders do not compile";
      return false;
    }
    std::vector<Vertex> vertices;
    AddStrips(vertices, cover.unblended, 255);
    unblendedCount_ = static_cast<GLsizei>(vertices.size());
    AddStrips(vertices, cover.blended, 235);
    blendedCount_ = static_cast<GLsizei>(vertices.size()) - unblendedCount_;
    AddStrips(vertices, cover.textured, 255);
    texturedCount_ = static_cast<GLsizei>(vertices.size()) - unblendedCount_ - blendedCount_;
    GLLoader::GenVertexArrays(1, &vao_);
    GLLoader::BindVertexArray(vao_);
    GLLoader::GenBuffers(1, &vbo_);
    GLLoader::BindBuffer(GL_ARRAY_BUFFER, vbo_);
    GLLoader::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                         GL_STATIC_DRAW);
    GLLoader::EnableVertexAttribArray(0);
    GLLoader::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    GLLoader::EnableVertexAttribArray(1);
    GLLoader::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  reinterpret_cast<const void*>(offsetof(Vertex, u)));
    GLLoader::EnableVertexAttribArray(2);
    GLLoader::VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                                  reinterpret_cast<const void*>(offsetof(Vertex, r)));
    // Glyph-like coverage: mostly clear with strokes, one texel a pixel.
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &texels[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = ((x / 3 + y / 5) % 4 == 0) ? 255 : 0;
      }
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const GLuint program : {solid_, textured_}) {
      GLLoader::UseProgram(program);
      GLLoader::UniformMatrix4fv(GLLoader::GetUniformLocation(program, "uProjection"), 1, GL_FALSE, identity);
    }
    GLLoader::Uniform1i(GLLoader::GetUniformLocation(textured_, "uTex"), 0);
    return true;
  }

  void Draw() const {
    GLLoader::BindVertexArray(vao_);
    GLLoader::UseProgram(solid_);
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLES, 0, unblendedCount_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, unblendedCount_, blendedCount_);
    GLLoader::UseProgram(textured_);
    GLLoader::ActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glDrawArrays(GL_TRIANGLES, unblendedCount_ + blendedCount_, texturedCount_);
    glDisable(GL_BLEND);
  }

  void Close() {
    if (texture_) glDeleteTextures(1, &texture_);
    if (vbo_) GLLoader::DeleteBuffers(1, &vbo_);
    if (vao_) GLLoader::DeleteVertexArrays(1, &vao_);
    if (solid_) GLLoader::DeleteProgram(solid_);
    if (textured_) GLLoader::DeleteProgram(textured_);
    texture_ = vbo_ = vao_ = solid_ = textured_ = 0;
  }

 private:
  GLuint solid_ = 0;
  GLuint textured_ = 0;
  GLuint vao_ = 0;
  GLuint vbo_ = 0;
  GLuint texture_ = 0;
  GLsizei unblendedCount_ = 0;
  GLsizei blendedCount_ = 0;
  GLsizei texturedCount_ = 0;
};

}  // namespace floor_detail

// The process's CPU milliseconds per frame of `frames` frames at `rate`
// (after a few to warm up) in a window with these depth and stencil bits:
// cleared and swapped, and with `cover` given, shading that coverage between
// the two with the program's shaders. A
// software rasteriser's fill costs more in a window that has a depth or
// stencil buffer, used or not. -1 with `error` said when no X11 window and
// context open: a floor drawn by another video driver (SDL falls back to its
// offscreen one) measures something else, so the run fails as the program does.
// `afterFrames` runs after the last frame, the context still current.
inline double FloorCpuPerFrameMs(int width, int height, double rate, std::string& error, int depthBits = 24,
                                 int stencilBits = 8, int frames = 240, const FloorCover* cover = nullptr,
                                 double* mainThreadMs = nullptr, const std::function<void()>& afterFrames = {}) {
  constexpr int kWarmFrames = 12;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("floor: SDL_Init: ") + SDL_GetError();
    return -1.0;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) {
    error = std::string("floor: the video driver is ") + (driver ? driver : "none") + ", not x11";
    SDL_Quit();
    return -1.0;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  double perFrame = -1.0;
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!window || !context) error = std::string("floor: no X11 window with an OpenGL context: ") + SDL_GetError();
  floor_detail::CoverDrawer drawer;
  const bool drawing = context && cover && drawer.Open(width, height, *cover, error);
  if (context && (!cover || drawing)) {
    SDL_GL_SetSwapInterval(0);
    glViewport(0, 0, width, height);
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    double cpuStart = 0.0;
    double threadStart = 0.0;
    auto deadline = Clock::now();
    for (int frame = 0; frame < frames + kWarmFrames; ++frame) {
      if (frame == kWarmFrames) {
        cpuStart = ProcessCpuSeconds();
        threadStart = ThreadCpuSeconds();
      }
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
      }
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      if (drawing) drawer.Draw();
      SDL_GL_SwapWindow(window);
      deadline += period;
      std::this_thread::sleep_until(deadline);
    }
    perFrame = (ProcessCpuSeconds() - cpuStart) * 1e3 / frames;
    if (mainThreadMs) *mainThreadMs = (ThreadCpuSeconds() - threadStart) * 1e3 / frames;
    if (afterFrames) afterFrames();
  }
  drawer.Close();
  if (context) SDL_GL_DeleteContext(context);
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return perFrame;
}

}  // namespace bench
