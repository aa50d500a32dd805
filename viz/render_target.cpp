/*
 * Builds, resizes, binds and frees one framebuffer with its two attachments. ensure_size is the
 * entry point: it returns early when nothing changed, otherwise it runs destroy and generates new
 * objects, so repeated calls at one size cost nothing. destroy and the destructor share
 * delete_objects, where a name of 0 means there is nothing to delete.
 */
#include "viz/render_target.h"

#include "gl/gl11.h"
#include "gl/gl_context.h"

namespace {

// Leaves the names in place, so an object that lives on must zero them afterwards, as destroy
// does.
void delete_objects(const RenderTarget& target) {
  if (target.fbo != 0) gl3::DeleteFramebuffers(1, &target.fbo);
  if (target.color_tex != 0) gl11::DeleteTextures(1, &target.color_tex);
  if (target.depth_rb != 0) gl3::DeleteRenderbuffers(1, &target.depth_rb);
}

}  // namespace

RenderTarget::~RenderTarget() {
  if (gl3::context_is_current()) delete_objects(*this);
}

void RenderTarget::ensure_size(int w, int h) {
  if (w <= 0 || h <= 0) return;
  if (w == width && h == height && fbo != 0) return;
  destroy();
  width = w;
  height = h;

  gl11::GenTextures(1, &color_tex);
  gl11::BindTexture(GL_TEXTURE_2D, color_tex);
  gl11::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // GL's default minification filter expects mipmaps; with level 0 alone the texture would count
  // as incomplete.
  gl11::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl11::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl11::BindTexture(GL_TEXTURE_2D, 0);

  gl3::GenRenderbuffers(1, &depth_rb);
  gl3::BindRenderbuffer(GL_RENDERBUFFER, depth_rb);
  gl3::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  gl3::BindRenderbuffer(GL_RENDERBUFFER, 0);

  gl3::GenFramebuffers(1, &fbo);
  gl3::BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl3::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_tex, 0);
  gl3::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_rb);
  gl3::BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderTarget::bind() {
  gl3::BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl11::Viewport(0, 0, width, height);
}

void RenderTarget::unbind() { gl3::BindFramebuffer(GL_FRAMEBUFFER, 0); }

void RenderTarget::destroy() {
  delete_objects(*this);
  fbo = color_tex = depth_rb = 0;
  width = height = 0;
}
