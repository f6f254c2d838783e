#pragma once
// A 2-D texture from tightly packed RGBA rows, top row first (as the image
// decoder gives them): clamped at the edges, unpack alignment 1.

#include <SDL2/SDL_opengl.h>

#include <cstdint>

// filter: GL_NEAREST or GL_LINEAR for both minification and magnification.
// Returns the texture id (0 when GL gives none); the 2-D binding is left at 0.
GLuint CreateTextureRGBA(const uint8_t* rgba, int width, int height, GLint filter);
