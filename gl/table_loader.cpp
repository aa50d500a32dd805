/*
 * Fills function pointers from a row list through the caller's lookup, and remembers that this has
 * happened.
 */
#include "gl/table_loader.h"

namespace gl_table {
namespace {
bool table_loaded = false;
}

bool load_entries(std::span<const Entry> entries, const gl3::ProcLookup& lookup,
                  const char** first_missing) {
  bool all_found = true;
  for (const Entry& entry : entries) {
    void* address = lookup ? lookup(entry.name) : nullptr;
    entry.store(address);
    if (address == nullptr) {
      all_found = false;
      if (first_missing != nullptr && *first_missing == nullptr) *first_missing = entry.name;
    }
  }
  // Set even when names were missing: it says that a load ran, not that it succeeded.
  table_loaded = true;
  return all_found;
}

bool any_table_loaded() { return table_loaded; }

}  // namespace gl_table
