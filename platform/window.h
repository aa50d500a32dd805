#pragma once
// Windows, OpenGL contexts and input: what the runners need from the desktop's window system.
// The rest of the program draws only through these calls.
//
// Everything here runs on the main thread, which owns every window and the OpenGL context.
//
// Linux (window_sdl.cpp, host_x11.cpp): SDL2 windows with an SDL OpenGL context; other
// programs' windows (the preview's host) are X11 window ids, reached through an Xlib connection
// of our own. Windows (window_win32.cpp): Win32 windows of three classes (dashboard, screensaver,
// preview) with a WGL context; other programs' windows are HWNDs.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// Another program's window, by the number the desktop gives it (the screensaver settings pass
// it as "/p <number>"; on X11 it is a window id). Zero is never a window.
using ForeignWindowId = std::int64_t;

// Connects this process to the window system. Each runner calls it before anything below; a
// second call is harmless. False when there is no display to draw on; video_error() says why.
bool start_video();

// Closes every connection start_video() and the host-window calls opened. Windows and
// contexts must be gone by then.
void stop_video();

// The window system's last complaint, for messages to the user.
std::string video_error();

// The bounding box of all displays together, in desktop coordinates (a display left of or above
// the primary one gives a negative origin).
Rect virtual_screen();

// The smallest rectangle that holds all the given ones; 0 by 0 at (0, 0) for none.
Rect bounding_box(std::span<const Rect> rects);

// One window of ours that OpenGL can draw into: 8-bit red, green and blue, a 24-bit depth buffer,
// double-buffered. Opaque: only the functions below look inside.
struct Window;

// What a window of ours is for; each kind behaves as that window must on every desktop.
enum class WindowKind {
  dashboard,    // the program's main window: framed, takes input through the GUI library
  screensaver,  // the full-screen screensaver: its input ends it (see EventKind)
  preview,      // the screensaver's preview, a child of another program's window that takes no
                // input; only create_child_window makes one
};

struct WindowOptions {
  WindowKind kind = WindowKind::dashboard;  // dashboard or screensaver
  std::string title;
  std::optional<Point> position;  // of the drawing area; empty: where the desktop puts new windows
  Size size;                      // of the drawing area
  // The smallest the user can make the whole window, frame and title bar included; 0 by 0 for
  // no limit. Where the desktop has not yet said how large its frame is (SDL before the window
  // is shown, or no window manager at all), the frame counts as nothing until it does.
  Size minimum_size;
  bool borderless = false;   // no frame, no title bar
  bool stay_on_top = false;  // above every other window
  bool resizable = false;
  bool visible = false;  // shown at once; otherwise show_window() shows it later
};

// Null when the window system refuses, or for the preview kind (video_error() says why).
Window* create_window(const WindowOptions& options);

// A borderless child window of another program's window, covering its drawing area and shown.
// It takes no input and closes with its host. Null when the host is not a window.
Window* create_child_window(ForeignWindowId host);

// Destroys a window of ours. A child whose host has gone is only forgotten.
void destroy_window(Window* window);

void show_window(Window* window);

// Puts the window in front of all others and gives it the keyboard focus.
void bring_to_front(Window* window);

// The size of the drawing area as it is now.
Size client_size(const Window* window);

// The window system's own handle of the window, for libraries that talk to the window system
// themselves (the GUI library's back-ends): an SDL_Window* on Linux, an HWND on Windows.
void* native_window_handle(const Window* window);

// Hides or shows the mouse pointer over our windows.
void set_pointer_visible(bool visible);

// Whether the window system knows a window by this number now.
bool window_exists(ForeignWindowId window);

// An OpenGL rendering context. Opaque.
struct GlContext;

// Creates an OpenGL 3.3 core-profile context (no forward-compatible or debug flags) for the
// window and makes it current on the calling thread. Null when the driver cannot give exactly
// that: there is no fallback to a legacy or compatibility context, and nothing is reported (the
// caller decides what to tell the user). A driver offering a later core version is fine.
GlContext* create_modern_gl_context(Window* window);

// Makes no context current, then deletes the context.
void delete_gl_context(GlContext* context);

// Whether the calling thread has a current OpenGL context (objects that own GL names ask before
// deleting them in a destructor).
bool gl_context_is_current();

// The address of an OpenGL entry point of the current context's driver, by full name
// ("glBindBuffer"); null when the driver lacks it. What gl3::load and gl11::load are given.
void* gl_proc_address(const char* name);

// Shows the back buffer.
void swap_buffers(Window* window);

// What happened at our windows, in the terms the runners care about.
enum class EventKind {
  other,            // anything not listed: button releases, wheel turns, focus, exposure, ...
  close_requested,  // the user or the desktop asked the window to close, or it was destroyed
  key_pressed,      // a key went down (repeats included)
  button_pressed,   // a mouse button went down (the first press of a double click too)
  pointer_moved,    // the pointer is now at (x, y), in the window's drawing-area coordinates;
                    // also reported once when a window appears under a pointer that stands still
};

struct Event {
  EventKind kind = EventKind::other;
  int x = 0;
  int y = 0;
};

// Takes the next pending event of this thread's windows. False when none is left. This is the
// program's one event pump: once the GUI library's input is started on a window
// (gui_input.h), every event is handed to it here too, before it is reported.
bool poll_event(Event& event);

}  // namespace platform
