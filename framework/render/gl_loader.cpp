/*
 * Looks up OpenGL functions by name at run time and forwards calls to them through wrappers of the
 * same name without the gl prefix. The first wrapper call, or LoadEntryPoints, resolves the whole
 * table once; later calls only read the stored pointers. A function that was not found makes its
 * wrapper do nothing or return a fixed fallback value. A custom lookup has to be given to
 * SetProcLookup before that first call, since the table is not resolved again afterwards.
 */
#include "framework/render/gl_loader.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace GLLoader {
namespace {

// Shared by all threads and contexts, and nothing resets it: the addresses found the first time
// serve for the rest of the process.
std::once_flag g_once;
// Null selects SDL's own lookup. It is read without a lock, so it should be set before other
// threads start making GL calls.
ProcLookup g_lookup = nullptr;

// These pointers are null until ResolveAll runs, and stay null for a name the lookup does not
// know. They are written only inside call_once, so the wrappers can read them without a lock of
// their own.
PFNGLACTIVETEXTUREPROC p_ActiveTexture = nullptr;
// Mesa's gl.h claims 1.3 without this deprecated pointer type.
using ClientActiveTextureFn = void(APIENTRY*)(GLenum texture);
ClientActiveTextureFn p_ClientActiveTexture = nullptr;
PFNGLCREATESHADERPROC p_CreateShader = nullptr;
PFNGLSHADERSOURCEPROC p_ShaderSource = nullptr;
PFNGLCOMPILESHADERPROC p_CompileShader = nullptr;
PFNGLGETSHADERIVPROC p_GetShaderiv = nullptr;
PFNGLGETSHADERINFOLOGPROC p_GetShaderInfoLog = nullptr;
PFNGLDELETESHADERPROC p_DeleteShader = nullptr;
PFNGLCREATEPROGRAMPROC p_CreateProgram = nullptr;
PFNGLATTACHSHADERPROC p_AttachShader = nullptr;
PFNGLLINKPROGRAMPROC p_LinkProgram = nullptr;
PFNGLGETPROGRAMIVPROC p_GetProgramiv = nullptr;
PFNGLGETPROGRAMINFOLOGPROC p_GetProgramInfoLog = nullptr;
PFNGLDELETEPROGRAMPROC p_DeleteProgram = nullptr;
PFNGLGETUNIFORMLOCATIONPROC p_GetUniformLocation = nullptr;
PFNGLGENVERTEXARRAYSPROC p_GenVertexArrays = nullptr;
PFNGLBINDVERTEXARRAYPROC p_BindVertexArray = nullptr;
PFNGLDELETEVERTEXARRAYSPROC p_DeleteVertexArrays = nullptr;
PFNGLGENBUFFERSPROC p_GenBuffers = nullptr;
PFNGLBINDBUFFERPROC p_BindBuffer = nullptr;
PFNGLBUFFERDATAPROC p_BufferData = nullptr;
PFNGLBUFFERSUBDATAPROC p_BufferSubData = nullptr;
PFNGLDELETEBUFFERSPROC p_DeleteBuffers = nullptr;
PFNGLENABLEVERTEXATTRIBARRAYPROC p_EnableVertexAttribArray = nullptr;
PFNGLVERTEXATTRIBPOINTERPROC p_VertexAttribPointer = nullptr;
PFNGLUSEPROGRAMPROC p_UseProgram = nullptr;
PFNGLUNIFORMMATRIX4FVPROC p_UniformMatrix4fv = nullptr;
PFNGLUNIFORM1IPROC p_Uniform1i = nullptr;
PFNGLUNIFORM1FPROC p_Uniform1f = nullptr;
PFNGLGENERATEMIPMAPPROC p_GenerateMipmap = nullptr;
PFNGLMAPBUFFERPROC p_MapBuffer = nullptr;
PFNGLUNMAPBUFFERPROC p_UnmapBuffer = nullptr;
PFNGLGETBUFFERPARAMETERIVPROC p_GetBufferParameteriv = nullptr;
PFNGLGENFRAMEBUFFERSPROC p_GenFramebuffers = nullptr;
PFNGLBINDFRAMEBUFFERPROC p_BindFramebuffer = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DPROC p_FramebufferTexture2D = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC p_CheckFramebufferStatus = nullptr;
PFNGLBLITFRAMEBUFFERPROC p_BlitFramebuffer = nullptr;
PFNGLDELETEFRAMEBUFFERSPROC p_DeleteFramebuffers = nullptr;
PFNGLFENCESYNCPROC p_FenceSync = nullptr;
PFNGLCLIENTWAITSYNCPROC p_ClientWaitSync = nullptr;
PFNGLDELETESYNCPROC p_DeleteSync = nullptr;
PFNGLTEXSTORAGE2DPROC p_TexStorage2D = nullptr;

// Fn is deduced from the pointer passed in, so one function serves every signature. Nothing checks
// that the name belongs to that pointer type; a mismatch would compile and then call through the
// wrong signature.
template <typename Fn>
void Resolve(Fn& slot, const char* name) {
  // One source is used for all names: when a custom lookup returns null for a name, SDL is not
  // asked instead. On some platforms SDL returns an address even for a function the context does
  // not support, so a non-null pointer does not prove support.
  void* address = g_lookup ? g_lookup(name) : SDL_GL_GetProcAddress(name);
  slot = reinterpret_cast<Fn>(address);
}

// A new entry point needs three things: a pointer above, a line here and a wrapper below. Without
// its line here the pointer stays null and the wrapper silently does nothing.
void ResolveAll() {
  Resolve(p_ActiveTexture, "glActiveTexture");
  Resolve(p_ClientActiveTexture, "glClientActiveTexture");
  Resolve(p_CreateShader, "glCreateShader");
  Resolve(p_ShaderSource, "glShaderSource");
  Resolve(p_CompileShader, "glCompileShader");
  Resolve(p_GetShaderiv, "glGetShaderiv");
  Resolve(p_GetShaderInfoLog, "glGetShaderInfoLog");
  Resolve(p_DeleteShader, "glDeleteShader");
  Resolve(p_CreateProgram, "glCreateProgram");
  Resolve(p_AttachShader, "glAttachShader");
  Resolve(p_LinkProgram, "glLinkProgram");
  Resolve(p_GetProgramiv, "glGetProgramiv");
  Resolve(p_GetProgramInfoLog, "glGetProgramInfoLog");
  Resolve(p_DeleteProgram, "glDeleteProgram");
  Resolve(p_GetUniformLocation, "glGetUniformLocation");
  Resolve(p_GenVertexArrays, "glGenVertexArrays");
  Resolve(p_BindVertexArray, "glBindVertexArray");
  Resolve(p_DeleteVertexArrays, "glDeleteVertexArrays");
  Resolve(p_GenBuffers, "glGenBuffers");
  Resolve(p_BindBuffer, "glBindBuffer");
  Resolve(p_BufferData, "glBufferData");
  Resolve(p_BufferSubData, "glBufferSubData");
  Resolve(p_DeleteBuffers, "glDeleteBuffers");
  Resolve(p_EnableVertexAttribArray, "glEnableVertexAttribArray");
  Resolve(p_VertexAttribPointer, "glVertexAttribPointer");
  Resolve(p_UseProgram, "glUseProgram");
  Resolve(p_UniformMatrix4fv, "glUniformMatrix4fv");
  Resolve(p_Uniform1i, "glUniform1i");
  Resolve(p_Uniform1f, "glUniform1f");
  Resolve(p_GenerateMipmap, "glGenerateMipmap");
  Resolve(p_MapBuffer, "glMapBuffer");
  Resolve(p_UnmapBuffer, "glUnmapBuffer");
  Resolve(p_GetBufferParameteriv, "glGetBufferParameteriv");
  Resolve(p_GenFramebuffers, "glGenFramebuffers");
  Resolve(p_BindFramebuffer, "glBindFramebuffer");
  Resolve(p_FramebufferTexture2D, "glFramebufferTexture2D");
  Resolve(p_CheckFramebufferStatus, "glCheckFramebufferStatus");
  Resolve(p_BlitFramebuffer, "glBlitFramebuffer");
  Resolve(p_DeleteFramebuffers, "glDeleteFramebuffers");
  Resolve(p_FenceSync, "glFenceSync");
  Resolve(p_ClientWaitSync, "glClientWaitSync");
  Resolve(p_DeleteSync, "glDeleteSync");
  Resolve(p_TexStorage2D, "glTexStorage2D");
}

// Threads that arrive while ResolveAll is running wait until it ends, so none sees a half-filled
// table. If a custom lookup throws, the flag stays unset and the next call resolves again from the
// start.
inline void Ensure() { std::call_once(g_once, ResolveAll); }

}  // namespace

// Lets the caller choose when the lookup happens, for instance right after creating the context,
// rather than at whichever GL call comes first. Calling it again has no effect.
void LoadEntryPoints() { Ensure(); }

// Has no effect on pointers already resolved. The lookup itself must not call a wrapper from this
// namespace: that would enter call_once again on the same flag while it is still running.
void SetProcLookup(ProcLookup lookup) { g_lookup = lookup; }

// Each wrapper names its pointer after Ensure() so that the first call sees the
// resolved value, not the null it had before.
#define OSTREL_GL_VOID(slot, ...) \
  Ensure();                       \
  if (slot) slot(__VA_ARGS__)
// Expands to two statements, like the macro above, so it has to be the whole body of a function:
// after an unbraced if, only Ensure() would be conditional. The second argument is what callers
// get when the function is missing.
#define OSTREL_GL_RET(slot, zero, ...) \
  Ensure();                            \
  return slot ? slot(__VA_ARGS__) : zero

// A missing function raises no GL error here, so glGetError cannot tell a skipped call from one
// that worked.
void ActiveTexture(GLenum texture) { OSTREL_GL_VOID(p_ActiveTexture, texture); }
void ClientActiveTexture(GLenum texture) { OSTREL_GL_VOID(p_ClientActiveTexture, texture); }
// The fallback 0 is also what GL returns when it cannot create a shader, so one test covers both
// cases.
GLuint CreateShader(GLenum type) { OSTREL_GL_RET(p_CreateShader, 0u, type); }
void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length) {
  OSTREL_GL_VOID(p_ShaderSource, shader, count, string, length);
}
void CompileShader(GLuint shader) { OSTREL_GL_VOID(p_CompileShader, shader); }
// When the function is missing, params is left as it was, so callers should initialise the value
// they pass in.
void GetShaderiv(GLuint shader, GLenum pname, GLint* params) { OSTREL_GL_VOID(p_GetShaderiv, shader, pname, params); }
void GetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
  OSTREL_GL_VOID(p_GetShaderInfoLog, shader, bufSize, length, infoLog);
}
void DeleteShader(GLuint shader) { OSTREL_GL_VOID(p_DeleteShader, shader); }
// As with CreateShader, 0 is never the name of a real program.
GLuint CreateProgram() { OSTREL_GL_RET(p_CreateProgram, 0u); }
void AttachShader(GLuint program, GLuint shader) { OSTREL_GL_VOID(p_AttachShader, program, shader); }
void LinkProgram(GLuint program) { OSTREL_GL_VOID(p_LinkProgram, program); }
void GetProgramiv(GLuint program, GLenum pname, GLint* params) {
  OSTREL_GL_VOID(p_GetProgramiv, program, pname, params);
}
void GetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
  OSTREL_GL_VOID(p_GetProgramInfoLog, program, bufSize, length, infoLog);
}
void DeleteProgram(GLuint program) { OSTREL_GL_VOID(p_DeleteProgram, program); }
GLint GetUniformLocation(GLuint program, const GLchar* name) { OSTREL_GL_RET(p_GetUniformLocation, 0, program, name); }
void GenVertexArrays(GLsizei n, GLuint* arrays) { OSTREL_GL_VOID(p_GenVertexArrays, n, arrays); }
void BindVertexArray(GLuint array) { OSTREL_GL_VOID(p_BindVertexArray, array); }
void DeleteVertexArrays(GLsizei n, const GLuint* arrays) { OSTREL_GL_VOID(p_DeleteVertexArrays, n, arrays); }
// Leaves the array untouched when missing. FrameReadbackRing::Begin relies on this: its
// slot.buffer starts at 0 and still being 0 afterwards means failure.
void GenBuffers(GLsizei n, GLuint* buffers) { OSTREL_GL_VOID(p_GenBuffers, n, buffers); }
void BindBuffer(GLenum target, GLuint buffer) { OSTREL_GL_VOID(p_BindBuffer, target, buffer); }
// Null data allocates the storage without filling it, which is how FrameReadbackRing::Begin sizes
// its buffer before the read.
void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  OSTREL_GL_VOID(p_BufferData, target, size, data, usage);
}
void BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
  OSTREL_GL_VOID(p_BufferSubData, target, offset, size, data);
}
void DeleteBuffers(GLsizei n, const GLuint* buffers) { OSTREL_GL_VOID(p_DeleteBuffers, n, buffers); }
void EnableVertexAttribArray(GLuint index) { OSTREL_GL_VOID(p_EnableVertexAttribArray, index); }
void VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* pointer) {
  OSTREL_GL_VOID(p_VertexAttribPointer, index, size, type, normalized, stride, pointer);
}
void UseProgram(GLuint program) { OSTREL_GL_VOID(p_UseProgram, program); }
void UniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
  OSTREL_GL_VOID(p_UniformMatrix4fv, location, count, transpose, value);
}
void Uniform1i(GLint location, GLint v0) { OSTREL_GL_VOID(p_Uniform1i, location, v0); }
void Uniform1f(GLint location, GLfloat v0) { OSTREL_GL_VOID(p_Uniform1f, location, v0); }
void GenerateMipmap(GLenum target) { OSTREL_GL_VOID(p_GenerateMipmap, target); }
// Null stands for a missing function as well as for a failed mapping; FrameReadbackRing::Finish
// answers Failed to both.
void* MapBuffer(GLenum target, GLenum access) { OSTREL_GL_RET(p_MapBuffer, nullptr, target, access); }
GLboolean UnmapBuffer(GLenum target) { OSTREL_GL_RET(p_UnmapBuffer, GLboolean{0}, target); }
void GetBufferParameteriv(GLenum target, GLenum pname, GLint* params) {
  OSTREL_GL_VOID(p_GetBufferParameteriv, target, pname, params);
}
void GenFramebuffers(GLsizei n, GLuint* framebuffers) { OSTREL_GL_VOID(p_GenFramebuffers, n, framebuffers); }
void BindFramebuffer(GLenum target, GLuint framebuffer) { OSTREL_GL_VOID(p_BindFramebuffer, target, framebuffer); }
void FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
  OSTREL_GL_VOID(p_FramebufferTexture2D, target, attachment, textarget, texture, level);
}
// The fallback 0 differs from GL_FRAMEBUFFER_COMPLETE, so a missing function never looks like a
// usable framebuffer.
GLenum CheckFramebufferStatus(GLenum target) { OSTREL_GL_RET(p_CheckFramebufferStatus, GLenum{0}, target); }
void BlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                     GLint dstY1, GLbitfield mask, GLenum filter) {
  OSTREL_GL_VOID(p_BlitFramebuffer, srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}
void DeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
  OSTREL_GL_VOID(p_DeleteFramebuffers, n, framebuffers);
}
// A null fence makes GLHandOver::Give fall back to glFinish.
GLsync FenceSync(GLenum condition, GLbitfield flags) { OSTREL_GL_RET(p_FenceSync, GLsync{}, condition, flags); }
// The fallback is deliberately distinct from GL_TIMEOUT_EXPIRED, the one result GLHandOver::Take
// turns into false, so polling does not go on forever when the function is missing.
GLenum ClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
  OSTREL_GL_RET(p_ClientWaitSync, GLenum{GL_WAIT_FAILED}, sync, flags, timeout);
}
void DeleteSync(GLsync sync) { OSTREL_GL_VOID(p_DeleteSync, sync); }
void TexStorage2D(GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height) {
  OSTREL_GL_VOID(p_TexStorage2D, target, levels, internalFormat, width, height);
}

#undef OSTREL_GL_VOID
#undef OSTREL_GL_RET

}  // namespace GLLoader
