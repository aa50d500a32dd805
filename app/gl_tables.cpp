/*
 * Loads both OpenGL function tables for the current context and combines their results.
 */
#include "app/gl_tables.h"

#include "gl/gl11.h"
#include "gl/gl3.h"
#include "gl/gl_context.h"
#include "platform/window.h"

bool load_gl_tables(const char** first_missing) {
  gl3::set_current_context_query(platform::gl_context_is_current);
  const bool table_loaded = gl3::load(platform::gl_proc_address, first_missing);
  // Runs even when the gl3 table failed, so both loads are attempted.
  const bool basics_loaded = gl11::load(platform::gl_proc_address, first_missing);
  return table_loaded && basics_loaded;
}
