/*
 * Holds the function pointers of the OpenGL 3.3 calls and the table that ties each one to its
 * driver name. load runs the table through the shared loader, which asks the lookup for each name
 * and stores the answer, so later calls such as gl3::BindBuffer go straight through a global
 * pointer. The pointers are shared by the whole process and carry no lock: load has to finish
 * before another thread uses them, and a second load replaces them for everyone.
 */
#include "gl/gl3.h"

#include "gl/table_loader.h"

#include <array>

namespace gl3 {

// A new entry point needs three matching edits: the extern in the header, the definition here and
// a row in gl3_entries. Without the row the code still builds, but the pointer stays null and load
// does not report it.
PFNGLGENVERTEXARRAYSPROC GenVertexArrays = nullptr;
PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays = nullptr;
PFNGLGENBUFFERSPROC GenBuffers = nullptr;
PFNGLBINDBUFFERPROC BindBuffer = nullptr;
PFNGLBUFFERDATAPROC BufferData = nullptr;
PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;
PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
PFNGLCREATESHADERPROC CreateShader = nullptr;
PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
PFNGLCOMPILESHADERPROC CompileShader = nullptr;
PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
PFNGLDELETESHADERPROC DeleteShader = nullptr;
PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
PFNGLATTACHSHADERPROC AttachShader = nullptr;
PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog = nullptr;
PFNGLUSEPROGRAMPROC UseProgram = nullptr;
PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
PFNGLDETACHSHADERPROC DetachShader = nullptr;
PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv = nullptr;
PFNGLUNIFORM1FPROC Uniform1f = nullptr;
PFNGLUNIFORM3FPROC Uniform3f = nullptr;
PFNGLUNIFORM4FPROC Uniform4f = nullptr;
PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer = nullptr;
PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray = nullptr;
PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;

// The loader writes *first_missing only while it is null, so a caller can pass the same variable
// to gl11::load afterwards and end up with the earliest miss of both lists.
bool load(const gl3::ProcLookup& lookup, const char** first_missing) {
  return gl_table::load_entries(gl_table::gl3_entries(), lookup, first_missing);
}

}  // namespace gl3

namespace gl_table {

std::span<const Entry> gl3_entries() {
  // Row order is lookup order and so decides which miss is reported: with glBindBuffer (row 5) and
  // glUseProgram (row 20) both absent, the name given is glBindBuffer. The array size must follow
  // the number of rows, since too few rows would leave zeroed entries at the end.
  static const std::array<Entry, 39> entries = {
      KORDAN_GL_ENTRY(gl3, GenVertexArrays),
      KORDAN_GL_ENTRY(gl3, BindVertexArray),
      KORDAN_GL_ENTRY(gl3, DeleteVertexArrays),
      KORDAN_GL_ENTRY(gl3, GenBuffers),
      KORDAN_GL_ENTRY(gl3, BindBuffer),
      KORDAN_GL_ENTRY(gl3, BufferData),
      KORDAN_GL_ENTRY(gl3, BufferSubData),
      KORDAN_GL_ENTRY(gl3, DeleteBuffers),
      KORDAN_GL_ENTRY(gl3, CreateShader),
      KORDAN_GL_ENTRY(gl3, ShaderSource),
      KORDAN_GL_ENTRY(gl3, CompileShader),
      KORDAN_GL_ENTRY(gl3, GetShaderiv),
      KORDAN_GL_ENTRY(gl3, GetShaderInfoLog),
      KORDAN_GL_ENTRY(gl3, DeleteShader),
      KORDAN_GL_ENTRY(gl3, CreateProgram),
      KORDAN_GL_ENTRY(gl3, AttachShader),
      KORDAN_GL_ENTRY(gl3, LinkProgram),
      KORDAN_GL_ENTRY(gl3, GetProgramiv),
      KORDAN_GL_ENTRY(gl3, GetProgramInfoLog),
      KORDAN_GL_ENTRY(gl3, UseProgram),
      KORDAN_GL_ENTRY(gl3, DeleteProgram),
      KORDAN_GL_ENTRY(gl3, DetachShader),
      KORDAN_GL_ENTRY(gl3, GetUniformLocation),
      KORDAN_GL_ENTRY(gl3, UniformMatrix4fv),
      KORDAN_GL_ENTRY(gl3, Uniform1f),
      KORDAN_GL_ENTRY(gl3, Uniform3f),
      KORDAN_GL_ENTRY(gl3, Uniform4f),
      KORDAN_GL_ENTRY(gl3, VertexAttribPointer),
      KORDAN_GL_ENTRY(gl3, EnableVertexAttribArray),
      KORDAN_GL_ENTRY(gl3, GenFramebuffers),
      KORDAN_GL_ENTRY(gl3, BindFramebuffer),
      KORDAN_GL_ENTRY(gl3, FramebufferTexture2D),
      KORDAN_GL_ENTRY(gl3, CheckFramebufferStatus),
      KORDAN_GL_ENTRY(gl3, DeleteFramebuffers),
      KORDAN_GL_ENTRY(gl3, GenRenderbuffers),
      KORDAN_GL_ENTRY(gl3, BindRenderbuffer),
      KORDAN_GL_ENTRY(gl3, RenderbufferStorage),
      KORDAN_GL_ENTRY(gl3, FramebufferRenderbuffer),
      KORDAN_GL_ENTRY(gl3, DeleteRenderbuffers),
  };
  // The span only points at the static array; nothing is copied, and it stays valid after the
  // return.
  return entries;
}

}  // namespace gl_table
