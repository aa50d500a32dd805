// Windows, OpenGL contexts and input on SDL2 (X11 underneath; other programs' windows through
// host_x11.cpp).
#include <GL/glcorearb.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <vector>

#include "platform/host_x11.h"
#include "platform/window.h"
#include "platform/window_sdl.h"

namespace platform {

struct Window {
  SDL_Window* sdl = nullptr;
  WindowKind kind = WindowKind::dashboard;  // a preview is a child of another program's window,
                                            // created by us through Xlib
  Size minimum_outer_size;                  // 0 by 0: none
};

struct GlContext {
  SDL_GLContext sdl = nullptr;
};

namespace {

std::string last_error;
SdlEventObserver event_observer = nullptr;

void remember_sdl_error(const char* what) {
  last_error = std::string(what) + ": " + SDL_GetError();
}

// The pixel format every window of ours asks for: 8-bit RGB, no alpha, 24-bit depth, no
// stencil or multisampling, double-buffered, hardware accelerated. On X11 it picks the window's
// visual, so it is set before any window is created.
void request_pixel_format() {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
}

bool context_is_3_3_core() {
  auto get_integer = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
  if (get_integer == nullptr) return false;
  GLint major = 0, minor = 0, profile = 0;
  get_integer(GL_MAJOR_VERSION, &major);
  get_integer(GL_MINOR_VERSION, &minor);
  get_integer(GL_CONTEXT_PROFILE_MASK, &profile);
  return (major > 3 || (major == 3 && minor >= 3)) && (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

void* x11_display_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

// SDL limits the drawing area; the limit we are given is for the whole window. The frame is known
// only once a window manager has framed the window (SDL_GetWindowBordersSize fails before that,
// and always without a window manager), so this runs again when the window is shown.
void apply_minimum_size(const Window& window) {
  const Size outer = window.minimum_outer_size;
  if (outer.width <= 0 && outer.height <= 0) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window.sdl, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
  SDL_SetWindowMinimumSize(window.sdl, std::max(1, outer.width - left - right),
                           std::max(1, outer.height - top - bottom));
}

}  // namespace

void set_sdl_event_observer(SdlEventObserver observer) { event_observer = observer; }

bool start_video() {
  // SIGINT and SIGTERM keep their usual meaning (end the process) instead of becoming a quit
  // event; the crash handlers own the fault signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The preview draws with OpenGL into a child window that SDL did not create.
  SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
  // SDL would keep the desktop's screensaver from starting while a window of ours is open; the
  // dashboard must not, or the installed screensaver never shows while the miner runs.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    remember_sdl_error("no display to draw on");
    return false;
  }
  return true;
}

void stop_video() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  x11::close_connection();
}

std::string video_error() { return last_error; }

Rect virtual_screen() {
  std::vector<Rect> displays;
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) == 0)
      displays.push_back({bounds.x, bounds.y, bounds.w, bounds.h});
  }
  return bounding_box(displays);
}

Window* create_window(const WindowOptions& options) {
  if (options.kind == WindowKind::preview) {
    last_error = "a preview window is made inside its host window";
    return nullptr;
  }
  request_pixel_format();
  Uint32 flags = SDL_WINDOW_OPENGL | (options.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  if (options.borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (options.stay_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  const int x = options.position ? options.position->x : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  const int y = options.position ? options.position->y : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  SDL_Window* sdl =
      SDL_CreateWindow(options.title.c_str(), x, y, options.size.width, options.size.height, flags);
  if (sdl == nullptr) {
    remember_sdl_error("cannot create a window");
    return nullptr;
  }
  auto* window = new Window{sdl, options.kind, options.minimum_size};
  apply_minimum_size(*window);
  return window;
}

Window* create_child_window(ForeignWindowId host) {
  request_pixel_format();
  const unsigned long child = x11::create_child_window(host);
  if (child == 0) {
    last_error = "the host window is gone";
    return nullptr;
  }
  SDL_Window* sdl = SDL_CreateWindowFrom(reinterpret_cast<const void*>(child));
  if (sdl == nullptr) {
    remember_sdl_error("cannot draw into the host window");
    return nullptr;
  }
  return new Window{sdl, WindowKind::preview, {}};
}

void destroy_window(Window* window) {
  if (window == nullptr) return;
  // A child of ours may be gone with its host: answer whatever SDL still has to say about it
  // while X errors are tolerated.
  void* display = window->kind == WindowKind::preview ? x11_display_of(window->sdl) : nullptr;
  if (display != nullptr) x11::settle(display);
  SDL_DestroyWindow(window->sdl);  // a window SDL did not create is only forgotten
  if (display != nullptr) x11::settle(display);
  delete window;
}

void show_window(Window* window) {
  SDL_ShowWindow(window->sdl);
  apply_minimum_size(*window);
}

void bring_to_front(Window* window) {
  // Without a window manager nothing enforces "stay on top" or hands out the focus: raise the
  // window and take the keyboard focus explicitly.
  SDL_RaiseWindow(window->sdl);
  SDL_SetWindowInputFocus(window->sdl);
}

Size client_size(const Window* window) {
  Size size;
  SDL_GL_GetDrawableSize(window->sdl, &size.width, &size.height);
  return size;
}

void* native_window_handle(const Window* window) { return window->sdl; }

void set_pointer_visible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

bool window_exists(ForeignWindowId window) { return x11::window_exists(window); }

GlContext* create_modern_gl_context(Window* window) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GLContext context = SDL_GL_CreateContext(window->sdl);  // current once created
  if (context == nullptr) {
    remember_sdl_error("no OpenGL 3.3 core context");
    return nullptr;
  }
  // What was asked for is a minimum; make sure no older or compatibility context slipped in.
  if (!context_is_3_3_core()) {
    last_error = "the OpenGL driver gave an older or compatibility context";
    SDL_GL_MakeCurrent(window->sdl, nullptr);
    SDL_GL_DeleteContext(context);
    return nullptr;
  }
  return new GlContext{context};
}

void delete_gl_context(GlContext* context) {
  if (context == nullptr) return;
  SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_GL_DeleteContext(context->sdl);
  delete context;
}

bool gl_context_is_current() { return SDL_GL_GetCurrentContext() != nullptr; }

void* gl_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

void swap_buffers(Window* window) { SDL_GL_SwapWindow(window->sdl); }

bool poll_event(Event& event) {
  SDL_Event sdl;
  if (!SDL_PollEvent(&sdl)) return false;
  if (event_observer != nullptr) event_observer(sdl);
  event = Event{};
  switch (sdl.type) {
    case SDL_QUIT:
      event.kind = EventKind::close_requested;
      break;
    case SDL_WINDOWEVENT:
      if (sdl.window.event == SDL_WINDOWEVENT_CLOSE) event.kind = EventKind::close_requested;
      break;
    case SDL_KEYDOWN:
      event.kind = EventKind::key_pressed;
      break;
    case SDL_MOUSEBUTTONDOWN:
      event.kind = EventKind::button_pressed;
      break;
    case SDL_MOUSEMOTION:
      event.kind = EventKind::pointer_moved;
      event.x = sdl.motion.x;
      event.y = sdl.motion.y;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace platform
