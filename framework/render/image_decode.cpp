#include "framework/render/image_decode.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstring>

namespace {

// Decoder libraries are set up once per process; a failure is not retried.
// The first call comes from the main thread, so plain flags suffice.
bool g_setupDone = false;
bool g_setupOk = false;

bool EnsureImageLibrary(std::string* error) {
  if (!g_setupDone) {
    g_setupDone = true;
    g_setupOk = IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_WEBP) != 0;
  }
  if (!g_setupOk && error) *error = SDL_GetError();
  return g_setupOk;
}

void SetError(std::string* error, const char* text) {
  if (error) *error = text;
}

// The decoder's result (or its failure) becomes the caller's pixels.
bool FinishDecoded(SDL_Surface* surface, std::vector<uint8_t>& pixels, int& width, int& height, std::string* error) {
  if (!surface) {
    SetError(error, SDL_GetError());
    return false;
  }
  const bool ok = ConvertSurfaceToRGBA(surface, pixels, width, height, error);
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace

bool LoadImageRGBA(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height, std::string* error) {
  if (!EnsureImageLibrary(error)) return false;
  return FinishDecoded(IMG_Load(path.c_str()), pixels, width, height, error);
}

bool DecodeImageRGBA(const void* data, size_t size, std::vector<uint8_t>& pixels, int& width, int& height,
                     std::string* error) {
  if (!EnsureImageLibrary(error)) return false;
  if (!data || size == 0) {
    SetError(error, "invalid image bytes");
    return false;
  }
  if (size >= (size_t{1} << 31)) {
    SetError(error, "image byte buffer too large");
    return false;
  }
  SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!stream) {
    SetError(error, SDL_GetError());
    return false;
  }
  return FinishDecoded(IMG_Load_RW(stream, 1), pixels, width, height, error);  // the load closes the stream
}

bool ConvertSurfaceToRGBA(SDL_Surface* surface, std::vector<uint8_t>& pixels, int& width, int& height,
                          std::string* error) {
  pixels.clear();
  width = 0;
  height = 0;
  if (!surface) {
    SetError(error, "no image surface");
    return false;
  }
  // ABGR8888 is R, G, B, A in memory on little-endian machines; RGBA32 names
  // that byte order on every machine.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  if (!rgba) {
    SetError(error, SDL_GetError());
    return false;
  }
  if (rgba->w <= 0 || rgba->h <= 0) {
    SetError(error, "decoded image has invalid dimensions");
    SDL_FreeSurface(rgba);
    return false;
  }
  const size_t rowBytes = static_cast<size_t>(rgba->w) * 4;
  pixels.resize(rowBytes * static_cast<size_t>(rgba->h));
  SDL_LockSurface(rgba);
  const auto* src = static_cast<const uint8_t*>(rgba->pixels);
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(pixels.data() + rowBytes * static_cast<size_t>(y), src + static_cast<size_t>(rgba->pitch) * y,
                rowBytes);
  SDL_UnlockSurface(rgba);
  width = rgba->w;
  height = rgba->h;
  SDL_FreeSurface(rgba);
  return true;
}
