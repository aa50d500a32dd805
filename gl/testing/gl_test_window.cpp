/*
 * Opens a hidden SDL window with an OpenGL context, loads both function tables through it, and
 * reads back or saves what was drawn. The constructor stops at the first step that fails and
 * leaves the reason in error; the destructor then releases only what was created. read_rgba needs
 * the context current and gl11 loaded, and its bottom-up rows are the order write_png expects.
 */
#include "gl/testing/gl_test_window.h"

#include "gl/gl11.h"
#include "gl/gl3.h"
#include "gl/gl_context.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

GlTestWindow::GlTestWindow(int width, int height) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display for an OpenGL window: ") + SDL_GetError();
    return;
  }
  // SDL uses these attributes when it creates the window and the context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  window = SDL_CreateWindow("kordan gl test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                            width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    error = std::string("cannot create an OpenGL window: ") + SDL_GetError();
    return;
  }
  context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    return;
  }
  gl3::set_current_context_query([] { return SDL_GL_GetCurrentContext() != nullptr; });
  const char* missing = nullptr;
  bool loaded = gl3::load(sdl_gl_lookup, &missing);
  // gl11::load stands left of the && so that it runs even after gl3::load failed; the other way
  // round its pointers would stay unfilled.
  loaded = gl11::load(sdl_gl_lookup, &missing) && loaded;
  if (!loaded) error = std::string("missing OpenGL function ") + (missing ? missing : "?");
}

GlTestWindow::~GlTestWindow() {
  if (context != nullptr) {
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
  }
  if (window != nullptr) SDL_DestroyWindow(window);
  gl3::set_current_context_query({});
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GlTestWindow::release_current() { SDL_GL_MakeCurrent(window, nullptr); }

void GlTestWindow::make_current() { SDL_GL_MakeCurrent(window, context); }

void* sdl_gl_lookup(const char* name) { return SDL_GL_GetProcAddress(name); }

std::vector<std::uint8_t> read_rgba(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  gl11::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgba, int width,
               int height) {
  const std::string ppm = path + ".ppm";
  {
    // The inner block closes the stream, so the whole file is written out before convert reads it.
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = height - 1; y >= 0; --y) {
      for (int x = 0; x < width; ++x) {
        // Four bytes per pixel in memory, three written, as P6 has no alpha. With width 2, the
        // pixel x = 1, y = 1 starts at (1 * 2 + 1) * 4 = byte 12.
        const std::uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        out.write(reinterpret_cast<const char*>(p), 3);
      }
    }
  }
  const std::string command = "convert '" + ppm + "' '" + path + "'";
  if (std::system(command.c_str()) != 0) return false;
  std::remove(ppm.c_str());
  return true;
}
