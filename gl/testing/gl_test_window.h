#pragma once
// A hidden SDL2 window with an OpenGL 3.3 core context for tests and benchmarks, with the
// gl3 and gl11 tables loaded through SDL_GL_GetProcAddress. When no display or no 3.3 core
// context can be had, ok() is false and error says why, so a test can skip with that text.
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

struct GlTestWindow {
  GlTestWindow(int width, int height);
  ~GlTestWindow();
  GlTestWindow(const GlTestWindow&) = delete;
  GlTestWindow& operator=(const GlTestWindow&) = delete;

  bool ok() const { return context != nullptr && error.empty(); }

  // Makes no context current (as a runner does just before deleting its context).
  void release_current();
  void make_current();

  SDL_Window* window = nullptr;
  void* context = nullptr;
  std::string error;
};

// Looks an entry point up through SDL; what the platform layer hands gl3::load.
void* sdl_gl_lookup(const char* name);

// RGBA8 pixels of the currently bound read framebuffer, rows bottom-up as GL returns them.
std::vector<std::uint8_t> read_rgba(int width, int height);

// Writes bottom-up RGBA8 pixels as a PNG (top row first) through ImageMagick's convert.
// Returns false when convert failed; the PPM it was given stays beside the PNG.
bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgba, int width,
               int height);
