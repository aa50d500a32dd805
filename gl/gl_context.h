#pragma once
// Whether an OpenGL context is current on this thread. Objects that own GL names ask this
// before deleting them in a destructor: after the runner has deleted its context, a call
// through the loaded table would go to a context that no longer exists.
#include <functional>

namespace gl3 {

using ContextQuery = std::function<bool()>;

// Installed by the platform layer once it has a context (for example a query of
// SDL_GL_GetCurrentContext). An empty query removes it.
void set_current_context_query(ContextQuery query);

// The installed query's answer. Without a query: true once gl3::load has run, so code that
// never installs one keeps working while its context lives.
bool context_is_current();

}  // namespace gl3
