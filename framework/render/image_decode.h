#pragma once
// Image files and in-memory images (PNG, JPEG, WEBP) decoded to tightly
// packed 8-bit RGBA rows, top row first, ready for a texture upload.
//
// On failure the functions return false and put a message into *error (when
// error is given). A failure before the conversion step (unreadable or
// undecodable input) leaves pixels, width and height untouched; a failure in
// the conversion step leaves them empty and 0.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;

bool LoadImageRGBA(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height, std::string* error);
bool DecodeImageRGBA(const void* data, size_t size, std::vector<uint8_t>& pixels, int& width, int& height,
                     std::string* error);
// The shared last step; the caller keeps ownership of `surface`.
bool ConvertSurfaceToRGBA(SDL_Surface* surface, std::vector<uint8_t>& pixels, int& width, int& height,
                          std::string* error);
