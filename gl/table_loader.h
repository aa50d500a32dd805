#pragma once
// The loop shared by the gl3 and gl11 lists: one row per entry point, in load order.
#include "gl/gl3.h"

#include <span>

namespace gl_table {

struct Entry {
  const char* name;              // full entry-point name, "glBindBuffer"
  void (*store)(void* address);  // writes the looked-up address into the row's pointer
  void* (*address)();            // reads the row's pointer back (diagnostics and tests)
};

// Stores address into the function pointer Pointer, whatever its exact type.
template <auto& Pointer>
void store_into(void* address) {
  Pointer = reinterpret_cast<std::remove_reference_t<decltype(Pointer)>>(address);
}

template <auto& Pointer>
void* read_from() {
  return reinterpret_cast<void*>(Pointer);
}

#define KORDAN_GL_ENTRY(ns, fn) \
  gl_table::Entry { "gl" #fn, &gl_table::store_into<ns::fn>, &gl_table::read_from<ns::fn> }

bool load_entries(std::span<const Entry> entries, const gl3::ProcLookup& lookup,
                  const char** first_missing);

// Whether load_entries has run in this process (the fallback of gl3::context_is_current).
bool any_table_loaded();

// The rows of each list, in load order.
std::span<const Entry> gl3_entries();
std::span<const Entry> gl11_entries();

}  // namespace gl_table
