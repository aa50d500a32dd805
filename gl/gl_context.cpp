/*
 * Answers whether a context is current from one process-wide query, or from the table loader's
 * flag when no query is installed.
 */
#include "gl/gl_context.h"

#include "gl/table_loader.h"

#include <utility>

namespace gl3 {
namespace {
ContextQuery& installed_query() {
  static ContextQuery query;
  return query;
}
}  // namespace

void set_current_context_query(ContextQuery query) { installed_query() = std::move(query); }

bool context_is_current() {
  const ContextQuery& query = installed_query();
  if (query) return query();
  return gl_table::any_table_loaded();
}

}  // namespace gl3
