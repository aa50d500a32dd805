#pragma once
// The OpenGL 1.1 functions the renderer and the runners call. On Windows these are linked
// from the system's OpenGL library; here they come through the same lookup as the gl3 table,
// kept as a list of their own so that the 39-entry table stays exactly what it is.
#include "gl/gl3.h"

namespace gl11 {

// Same rules as gl3::load: every row looked up in order, misses do not stop the loop, the
// first missing name goes to *first_missing when that is still null. Call it right after
// gl3::load with the same lookup.
bool load(const gl3::ProcLookup& lookup, const char** first_missing);

extern PFNGLVIEWPORTPROC Viewport;
extern PFNGLCLEARCOLORPROC ClearColor;
extern PFNGLCLEARPROC Clear;
extern PFNGLENABLEPROC Enable;
extern PFNGLDISABLEPROC Disable;
extern PFNGLBLENDFUNCPROC BlendFunc;
extern PFNGLDEPTHMASKPROC DepthMask;
extern PFNGLDRAWARRAYSPROC DrawArrays;
extern PFNGLDRAWELEMENTSPROC DrawElements;
extern PFNGLGETINTEGERVPROC GetIntegerv;
extern PFNGLGENTEXTURESPROC GenTextures;
extern PFNGLBINDTEXTUREPROC BindTexture;
extern PFNGLTEXIMAGE2DPROC TexImage2D;
extern PFNGLTEXPARAMETERIPROC TexParameteri;
extern PFNGLDELETETEXTURESPROC DeleteTextures;
extern PFNGLREADPIXELSPROC ReadPixels;

}  // namespace gl11
