/*
 * Stands in for the driver with functions that write their arguments down as text.
 * install_recording_gl passes fake_for to both table loaders, which use it to look up entry points
 * by name; the functions it returns append to one shared log and draw object names from one
 * counter. Tests read and empty the log through recorded_gl_calls(). Installing again resets the
 * counter, the link switch and the log, so it belongs before each test.
 */
#include "viz/tests/recording_gl.h"

#include "gl/gl11.h"
#include "gl/gl3.h"

#include <map>
#include <string>

namespace {

// Shared by textures, renderbuffers, framebuffers, shaders and programs, so a number in the log
// identifies one object whatever its kind. It starts at 1 because GL uses 0 for no object.
GLuint next_name = 1;

void record(const std::string& line) { recorded_gl_calls().push_back(line); }

// Logs one line per name rather than per call: n = 2 from a fresh start gives "GenTextures 1" and
// "GenTextures 2".
void record_gen(const char* what, GLsizei n, GLuint* names) {
  for (GLsizei i = 0; i < n; ++i) {
    names[i] = next_name++;
    record(std::string(what) + " " + std::to_string(names[i]));
  }
}

// Also one line per name. Nothing tracks which names are alive, so deleting a name twice is logged
// twice and shows up in a comparison.
void record_delete(const char* what, GLsizei n, const GLuint* names) {
  for (GLsizei i = 0; i < n; ++i) record(std::string(what) + " " + std::to_string(names[i]));
}

// The map is built on the first lookup and kept. The unary + turns a captureless lambda into a
// plain function pointer, which can then be cast to void*. That cast drops the type, so each
// parameter list must match the GL function it replaces; the compiler cannot check it.
void* fake_for(const char* name) {
  static const std::map<std::string, void*> fakes = {
      {"glGenTextures", reinterpret_cast<void*>(+[](GLsizei n, GLuint* names) {
         record_gen("GenTextures", n, names);
       })},
      {"glGenRenderbuffers", reinterpret_cast<void*>(+[](GLsizei n, GLuint* names) {
         record_gen("GenRenderbuffers", n, names);
       })},
      {"glGenFramebuffers", reinterpret_cast<void*>(+[](GLsizei n, GLuint* names) {
         record_gen("GenFramebuffers", n, names);
       })},
      {"glDeleteTextures", reinterpret_cast<void*>(+[](GLsizei n, const GLuint* names) {
         record_delete("DeleteTextures", n, names);
       })},
      {"glDeleteRenderbuffers", reinterpret_cast<void*>(+[](GLsizei n, const GLuint* names) {
         record_delete("DeleteRenderbuffers", n, names);
       })},
      {"glDeleteFramebuffers", reinterpret_cast<void*>(+[](GLsizei n, const GLuint* names) {
         record_delete("DeleteFramebuffers", n, names);
       })},
      {"glDeleteBuffers", reinterpret_cast<void*>(+[](GLsizei n, const GLuint* names) {
         record_delete("DeleteBuffers", n, names);
       })},
      {"glDeleteVertexArrays", reinterpret_cast<void*>(+[](GLsizei n, const GLuint* names) {
         record_delete("DeleteVertexArrays", n, names);
       })},
      {"glDeleteProgram",
       reinterpret_cast<void*>(+[](GLuint p) { record("DeleteProgram " + std::to_string(p)); })},
      {"glBindTexture", reinterpret_cast<void*>(
                            +[](GLenum, GLuint t) { record("BindTexture " + std::to_string(t)); })},
      {"glTexImage2D",
       reinterpret_cast<void*>(+[](GLenum, GLint, GLint format, GLsizei w, GLsizei h, GLint, GLenum,
                                   GLenum, const void* data) {
         // A format other than GL_RGBA8 is logged as " ?", so a wrong argument makes the
         // comparison fail instead of going unnoticed. The pixel pointer is only tested for null,
         // never read.
         record("TexImage2D " + std::to_string(w) + "x" + std::to_string(h) +
                (format == GL_RGBA8 ? " RGBA8" : " ?") + (data ? " data" : " empty"));
       })},
      {"glTexParameteri", reinterpret_cast<void*>(+[](GLenum, GLenum pname, GLint value) {
         // Parameters and values outside the expected ones become "?" here too.
         record(std::string("TexParameteri ") +
                (pname == GL_TEXTURE_MIN_FILTER   ? "min"
                 : pname == GL_TEXTURE_MAG_FILTER ? "mag"
                                                  : "?") +
                (value == GL_LINEAR ? " linear" : " ?"));
       })},
      {"glBindRenderbuffer", reinterpret_cast<void*>(+[](GLenum, GLuint r) {
         record("BindRenderbuffer " + std::to_string(r));
       })},
      {"glRenderbufferStorage",
       reinterpret_cast<void*>(+[](GLenum, GLenum format, GLsizei w, GLsizei h) {
         record("RenderbufferStorage " + std::to_string(w) + "x" + std::to_string(h) +
                (format == GL_DEPTH_COMPONENT24 ? " DEPTH24" : " ?"));
       })},
      {"glBindFramebuffer", reinterpret_cast<void*>(+[](GLenum, GLuint f) {
         // The target is not logged, so binding 0 reads the same whichever target was passed.
         record("BindFramebuffer " + std::to_string(f));
       })},
      {"glFramebufferTexture2D",
       reinterpret_cast<void*>(+[](GLenum, GLenum attachment, GLenum, GLuint t, GLint level) {
         record("FramebufferTexture2D " +
                std::string(attachment == GL_COLOR_ATTACHMENT0 ? "color0 " : "? ") +
                std::to_string(t) + " level " + std::to_string(level));
       })},
      {"glFramebufferRenderbuffer",
       reinterpret_cast<void*>(+[](GLenum, GLenum attachment, GLenum, GLuint r) {
         record("FramebufferRenderbuffer " +
                std::string(attachment == GL_DEPTH_ATTACHMENT ? "depth " : "? ") +
                std::to_string(r));
       })},
      // Shaders compile; a program links as recording_gl_link_succeeds() says.
      {"glCreateShader", reinterpret_cast<void*>(+[](GLenum) {
         // Shaders use up names as well: after a fresh install two shaders take 1 and 2, and the
         // program created next is 3.
         const GLuint shader = next_name++;
         record("CreateShader " + std::to_string(shader));
         return shader;
       })},
      {"glShaderSource",
       reinterpret_cast<void*>(+[](GLuint, GLsizei, const GLchar* const*, const GLint*) {})},
      {"glCompileShader", reinterpret_cast<void*>(+[](GLuint) {})},
      {"glGetShaderiv",
       reinterpret_cast<void*>(+[](GLuint, GLenum, GLint* value) { *value = GL_TRUE; })},
      {"glCreateProgram", reinterpret_cast<void*>(+[] {
         const GLuint program = next_name++;
         record("CreateProgram " + std::to_string(program));
         return program;
       })},
      {"glAttachShader", reinterpret_cast<void*>(+[](GLuint, GLuint) {})},
      {"glDetachShader", reinterpret_cast<void*>(+[](GLuint, GLuint) {})},
      {"glLinkProgram", reinterpret_cast<void*>(+[](GLuint) {})},
      {"glGetProgramiv", reinterpret_cast<void*>(+[](GLuint, GLenum, GLint* value) {
         *value = recording_gl_link_succeeds() ? GL_TRUE : GL_FALSE;
       })},
      {"glGetProgramInfoLog",
       reinterpret_cast<void*>(+[](GLuint, GLsizei size, GLsizei*, GLchar* log) {
         // Writes an empty, terminated message, because a caller may read the buffer as a string.
         // With size 0 there is no room even for the terminator.
         if (size > 0) log[0] = '\0';
       })},
      {"glDeleteShader",
       reinterpret_cast<void*>(+[](GLuint s) { record("DeleteShader " + std::to_string(s)); })},
      {"glViewport", reinterpret_cast<void*>(+[](GLint x, GLint y, GLsizei w, GLsizei h) {
         record("Viewport " + std::to_string(x) + " " + std::to_string(y) + " " +
                std::to_string(w) + " " + std::to_string(h));
       })},
  };
  // A name without a fake yields null, which is what the loaders receive for that entry point.
  const auto found = fakes.find(name);
  return found == fakes.end() ? nullptr : found->second;
}

}  // namespace

// Returns a reference so that a test can assign to it; the value lasts until the next assignment
// or install.
bool& recording_gl_link_succeeds() {
  static bool succeeds = true;
  return succeeds;
}

// The one log behind all the fakes. Callers get the vector itself and may clear it in place.
std::vector<std::string>& recorded_gl_calls() {
  static std::vector<std::string> calls;
  return calls;
}

void install_recording_gl() {
  // Most entry points stay null on purpose: a call the test did not expect crashes it.
  gl3::load(fake_for, nullptr);
  gl11::load(fake_for, nullptr);
  // Without this reset, expected lines such as "GenTextures 1" would depend on which tests ran
  // earlier in the same process.
  next_name = 1;
  recording_gl_link_succeeds() = true;
  recorded_gl_calls().clear();
}
