#pragma once
// An off-screen framebuffer: one RGBA8 colour texture and one 24-bit depth renderbuffer of
// one size. The dashboard draws the waterfall into it and shows color_tex as an image; the
// texture's first row is the bottom of the picture. Needs a current 3.3 core context and the
// loaded gl3/gl11 tables for every call except the destructor.
#include "gl/gl3.h"

struct RenderTarget {
  RenderTarget() = default;
  // Deletes whatever exists, but only while a GL context is current (gl3::context_is_current):
  // after the runner deleted its context, the context took the objects with it.
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // Makes sure the attachments exist at exactly width × height. Does nothing for a size of 0
  // or less in either dimension, or when they already exist at this size; otherwise deletes
  // the old objects and builds new ones. Completeness is not checked.
  void ensure_size(int width, int height);
  // Binds the framebuffer and sets the viewport to (0, 0, width, height).
  void bind();
  // Binds the window's framebuffer (0); the viewport is left for the caller to set.
  void unbind();
  // Deletes framebuffer, texture and renderbuffer (each only if it exists); all fields 0.
  void destroy();

  GLuint fbo = 0;
  GLuint color_tex = 0;
  GLuint depth_rb = 0;
  GLint width = 0;
  GLint height = 0;
};
