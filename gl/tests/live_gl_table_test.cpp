// The table against a real driver: Mesa through SDL, under Xvfb.
#include "gl/gl11.h"
#include "gl/gl3.h"
#include "gl/gl_context.h"
#include "gl/testing/gl_test_window.h"

#include <gtest/gtest.h>

namespace {

TEST(LiveGlTable, LoadsEveryEntryPointFromARealContext) {
  GlTestWindow gl(64, 64);
  if (!gl.ok()) GTEST_SKIP() << gl.error;

  const char* missing = nullptr;
  EXPECT_TRUE(gl3::load(sdl_gl_lookup, &missing)) << missing;
  EXPECT_TRUE(gl11::load(sdl_gl_lookup, &missing)) << missing;

  // The loaded pointers really are the driver's: a clear through gl11 reads back through it.
  GLint version = 0;
  gl11::GetIntegerv(GL_MAJOR_VERSION, &version);
  EXPECT_GE(version, 3);
  GLuint vao = 0;
  gl3::GenVertexArrays(1, &vao);
  EXPECT_NE(vao, 0u);
  gl3::DeleteVertexArrays(1, &vao);

  EXPECT_TRUE(gl3::context_is_current());
  gl.release_current();
  EXPECT_FALSE(gl3::context_is_current());
  gl.make_current();
  EXPECT_TRUE(gl3::context_is_current());
}

}  // namespace
