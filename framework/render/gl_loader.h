#pragma once
// OpenGL entry points beyond 1.1, resolved once through SDL's loader on first
// use. A name the driver lacks stays null and its wrapper is a silent no-op
// returning 0, so callers notice through zero ids instead of crashing. The
// lobby's way to the GL (the 1.1 API and its types come with it): it
// includes no SDL or OpenGL header itself.

#include <SDL2/SDL_opengl.h>

namespace GLLoader {

// Resolves all entry points now (normally the first wrapper call does it; it
// runs once per process, later calls do nothing).
void LoadEntryPoints();

// Where names are looked up; SDL_GL_GetProcAddress unless replaced before the
// first resolution (tests use this to take an entry point away).
using ProcLookup = void* (*)(const char* name);
void SetProcLookup(ProcLookup lookup);

void ActiveTexture(GLenum texture);
void ClientActiveTexture(GLenum texture);
GLuint CreateShader(GLenum type);
void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length);
void CompileShader(GLuint shader);
void GetShaderiv(GLuint shader, GLenum pname, GLint* params);
void GetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog);
void DeleteShader(GLuint shader);
GLuint CreateProgram();
void AttachShader(GLuint program, GLuint shader);
void LinkProgram(GLuint program);
void GetProgramiv(GLuint program, GLenum pname, GLint* params);
void GetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog);
void DeleteProgram(GLuint program);
GLint GetUniformLocation(GLuint program, const GLchar* name);
void GenVertexArrays(GLsizei n, GLuint* arrays);
void BindVertexArray(GLuint array);
void DeleteVertexArrays(GLsizei n, const GLuint* arrays);
void GenBuffers(GLsizei n, GLuint* buffers);
void BindBuffer(GLenum target, GLuint buffer);
void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
void DeleteBuffers(GLsizei n, const GLuint* buffers);
void EnableVertexAttribArray(GLuint index);
void VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* pointer);
void UseProgram(GLuint program);
void UniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
void Uniform1i(GLint location, GLint v0);
void Uniform1f(GLint location, GLfloat v0);
void GenerateMipmap(GLenum target);
// Immutable storage for every level (where the driver has none the texture
// stays mutable: GL_TEXTURE_IMMUTABLE_FORMAT says which).
void TexStorage2D(GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height);
void* MapBuffer(GLenum target, GLenum access);
GLboolean UnmapBuffer(GLenum target);
void GetBufferParameteriv(GLenum target, GLenum pname, GLint* params);
void GenFramebuffers(GLsizei n, GLuint* framebuffers);
void BindFramebuffer(GLenum target, GLuint framebuffer);
void FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level);
GLenum CheckFramebufferStatus(GLenum target);
void BlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                     GLint dstY1, GLbitfield mask, GLenum filter);
void DeleteFramebuffers(GLsizei n, const GLuint* framebuffers);
GLsync FenceSync(GLenum condition, GLbitfield flags);
GLenum ClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);
void DeleteSync(GLsync sync);

}  // namespace GLLoader
