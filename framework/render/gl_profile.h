#pragma once
// What the current OpenGL context offers beyond the shader pipeline.

// True when the current context keeps the fixed-function pipeline (immediate
// mode, client arrays, matrix stacks): every context but a core profile.
// Contexts older than 3.2 cannot say and count as compatibility contexts.
bool GLHasFixedFunction();

// True when the current context has sync objects (fences): OpenGL 3.2 or
// OpenGL ES 3.0 and later, or the ARB_sync extension. An entry point found by
// name says nothing: a driver hands one out for every name it knows.
bool GLHasSync();
