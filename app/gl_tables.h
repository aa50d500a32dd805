#pragma once
// Loads the gl3 table and the OpenGL 1.1 list (gl/) for the current context through the
// platform's lookup, and lets the renderer's destructors ask whether a context is current.
// Call right after create_modern_gl_context.

// True when every entry point was found. If first_missing is not null it must point to null;
// after a false result it names the first entry point not found (gl3's table first).
bool load_gl_tables(const char** first_missing);
