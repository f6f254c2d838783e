#pragma once
// What the current OpenGL context offers beyond the shader pipeline.

// True when the current context keeps the fixed-function pipeline (immediate
// mode, client arrays, matrix stacks): every context but a core profile.
// Contexts older than 3.2 cannot say and count as compatibility contexts.
bool GLHasFixedFunction();
