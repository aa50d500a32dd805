/*
 * Holds the OpenGL 1.1 function pointers and the row list that fills them. load passes that list
 * and the caller's lookup to the loop shared with gl3, which writes each pointer through its row.
 * The pointers are null until load has run, and one whose name was not found is null afterwards
 * too, so nothing may be called through them before a load that found it.
 */
#include "gl/gl11.h"

#include "gl/table_loader.h"

#include <array>

namespace gl11 {

PFNGLVIEWPORTPROC Viewport = nullptr;
PFNGLCLEARCOLORPROC ClearColor = nullptr;
PFNGLCLEARPROC Clear = nullptr;
PFNGLENABLEPROC Enable = nullptr;
PFNGLDISABLEPROC Disable = nullptr;
PFNGLBLENDFUNCPROC BlendFunc = nullptr;
PFNGLDEPTHMASKPROC DepthMask = nullptr;
PFNGLDRAWARRAYSPROC DrawArrays = nullptr;
PFNGLDRAWELEMENTSPROC DrawElements = nullptr;
PFNGLGETINTEGERVPROC GetIntegerv = nullptr;
PFNGLGENTEXTURESPROC GenTextures = nullptr;
PFNGLBINDTEXTUREPROC BindTexture = nullptr;
PFNGLTEXIMAGE2DPROC TexImage2D = nullptr;
PFNGLTEXPARAMETERIPROC TexParameteri = nullptr;
PFNGLDELETETEXTURESPROC DeleteTextures = nullptr;
PFNGLREADPIXELSPROC ReadPixels = nullptr;

bool load(const gl3::ProcLookup& lookup, const char** first_missing) {
  return gl_table::load_entries(gl_table::gl11_entries(), lookup, first_missing);
}

}  // namespace gl11

namespace gl_table {

std::span<const Entry> gl11_entries() {
  // Built once and kept for the life of the process, so the returned span stays valid. The size is
  // written out: a 17th row does not compile, but a removed row leaves a zeroed Entry whose null
  // store the loader would call.
  static const std::array<Entry, 16> entries = {
      KORDAN_GL_ENTRY(gl11, Viewport),       KORDAN_GL_ENTRY(gl11, ClearColor),
      KORDAN_GL_ENTRY(gl11, Clear),          KORDAN_GL_ENTRY(gl11, Enable),
      KORDAN_GL_ENTRY(gl11, Disable),        KORDAN_GL_ENTRY(gl11, BlendFunc),
      KORDAN_GL_ENTRY(gl11, DepthMask),      KORDAN_GL_ENTRY(gl11, DrawArrays),
      KORDAN_GL_ENTRY(gl11, DrawElements),   KORDAN_GL_ENTRY(gl11, GetIntegerv),
      KORDAN_GL_ENTRY(gl11, GenTextures),    KORDAN_GL_ENTRY(gl11, BindTexture),
      KORDAN_GL_ENTRY(gl11, TexImage2D),     KORDAN_GL_ENTRY(gl11, TexParameteri),
      KORDAN_GL_ENTRY(gl11, DeleteTextures), KORDAN_GL_ENTRY(gl11, ReadPixels),
  };
  return entries;
}

}  // namespace gl_table
