// Windows, OpenGL contexts and input on Win32 and WGL.
//
// A 3.3 core context needs two WGL extension entry points that can only be looked up while some
// context is current, so resolve_wgl_extensions makes a throwaway window with a legacy context
// first; the real window then gets its pixel format chosen by attribute list.
//
// The window procedures turn the messages the runners care about into platform events, queued
// here until poll_event hands them out.
#include <windows.h>

#include <deque>
#include <string>

#include "platform/gui_input_win32.h"
#include "platform/window.h"

namespace platform {

struct Window {
  HWND hwnd = nullptr;
  HDC dc = nullptr;
  WindowKind kind = WindowKind::dashboard;  // a preview is a child of another program's window
};

struct GlContext {
  HGLRC rc = nullptr;
};

namespace {

using ChoosePixelFormatArb = BOOL(WINAPI*)(HDC, const int*, const FLOAT*, UINT, int*, UINT*);
using CreateContextAttribsArb = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

// Null until resolve_wgl_extensions has run, and afterwards when the driver lacks them.
ChoosePixelFormatArb wglChoosePixelFormatARB_ = nullptr;
CreateContextAttribsArb wglCreateContextAttribsARB_ = nullptr;

constexpr char kDummyClass[] = "lk_dummy_wgl";
// The setup program and the uninstaller find a running dashboard by this class name and close it
// (packaging/windows/lumora-kordan.nsi): keep the two the same.
constexpr char kDashboardClass[] = "lk_gui_miner";
constexpr char kScreensaverClass[] = "lk_screensaver";
constexpr char kPreviewClass[] = "lk_screensaver_preview";

std::string last_error;
std::deque<Event> pending_events;
Size minimum_track_size;  // of the dashboard window, outer size

void queue_event(EventKind kind, int x = 0, int y = 0) { pending_events.push_back({kind, x, y}); }

void remember_error(const std::string& what) {
  last_error = what + " (Windows error " + std::to_string(GetLastError()) + ")";
}

HINSTANCE module_instance() { return GetModuleHandleA(nullptr); }

void resolve_wgl_extensions(HINSTANCE instance) {
  WNDCLASSA dummy_class{};
  dummy_class.lpfnWndProc = DefWindowProcA;
  dummy_class.hInstance = instance;
  dummy_class.lpszClassName = kDummyClass;
  RegisterClassA(&dummy_class);  // a second registration fails unnoticed

  HWND dummy =
      CreateWindowExA(0, kDummyClass, "", 0, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
  HDC dc = GetDC(dummy);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
  HGLRC legacy = wglCreateContext(dc);
  wglMakeCurrent(dc, legacy);

  wglCreateContextAttribsARB_ = reinterpret_cast<CreateContextAttribsArb>(
      reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
  wglChoosePixelFormatARB_ = reinterpret_cast<ChoosePixelFormatArb>(
      reinterpret_cast<void*>(wglGetProcAddress("wglChoosePixelFormatARB")));

  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  ReleaseDC(dummy, dc);
  DestroyWindow(dummy);
}

HGLRC create_modern_gl_context(HDC dc) {
  if (wglChoosePixelFormatARB_ == nullptr) return nullptr;
  const int pixel_attributes[] = {
      0x2001, 1,       // WGL_DRAW_TO_WINDOW_ARB
      0x2010, 1,       // WGL_SUPPORT_OPENGL_ARB
      0x2011, 1,       // WGL_DOUBLE_BUFFER_ARB
      0x2013, 0x202B,  // WGL_PIXEL_TYPE_ARB: WGL_TYPE_RGBA_ARB
      0x2014, 32,      // WGL_COLOR_BITS_ARB
      0x2022, 24,      // WGL_DEPTH_BITS_ARB
      0x2003, 0x2027,  // WGL_ACCELERATION_ARB: WGL_FULL_ACCELERATION_ARB
      0};
  int format = 0;
  UINT count = 0;
  if (!wglChoosePixelFormatARB_(dc, pixel_attributes, nullptr, 1, &format, &count) || count == 0)
    return nullptr;
  PIXELFORMATDESCRIPTOR pfd{};
  DescribePixelFormat(dc, format, sizeof pfd, &pfd);
  if (!SetPixelFormat(dc, format, &pfd)) return nullptr;
  if (wglCreateContextAttribsARB_ == nullptr) return nullptr;
  const int context_attributes[] = {
      0x2091, 3,  // WGL_CONTEXT_MAJOR_VERSION_ARB
      0x2092, 3,  // WGL_CONTEXT_MINOR_VERSION_ARB
      0x9126, 1,  // WGL_CONTEXT_PROFILE_MASK_ARB: WGL_CONTEXT_CORE_PROFILE_BIT_ARB
      0};
  HGLRC context = wglCreateContextAttribsARB_(dc, nullptr, context_attributes);
  if (context == nullptr) return nullptr;
  wglMakeCurrent(dc, context);
  return context;
}

// The dashboard window's procedure.
LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The GUI input sees every message of the dashboard window first.
  if (gui_window_message(hwnd, message, wparam, lparam)) return 1;
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize.x = minimum_track_size.width;
      info->ptMinTrackSize.y = minimum_track_size.height;
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      return 0;  // the frame loop reads the client size every frame
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// The full-screen screensaver window's procedure: key and button presses, pointer positions
// (signed client coordinates) and the window's end become events; which of them end the
// screensaver is decided by the runner.
LRESULT CALLBACK ScreensaverWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      queue_event(EventKind::close_requested);
      PostQuitMessage(0);
      return 0;
    case WM_KEYDOWN:
      queue_event(EventKind::key_pressed);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      queue_event(EventKind::button_pressed);
      return 0;
    case WM_MOUSEMOVE:
      queue_event(EventKind::pointer_moved, static_cast<short>(LOWORD(lparam)),
                  static_cast<short>(HIWORD(lparam)));
      return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

void register_class(const char* name, WNDPROC procedure, HCURSOR cursor = nullptr) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hCursor = cursor;
  window_class.hInstance = module_instance();
  window_class.lpszClassName = name;
  RegisterClassA(&window_class);  // a class left registered earlier is simply reused
}

Window* adopt(HWND hwnd, WindowKind kind) {
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) {
    remember_error("cannot draw into the window");
    if (kind != WindowKind::preview) DestroyWindow(hwnd);
    return nullptr;
  }
  return new Window{hwnd, dc, kind};
}

}  // namespace

bool start_video() {
  static bool resolved = false;
  if (!resolved) {
    resolve_wgl_extensions(module_instance());
    resolved = true;
  }
  return true;
}

void stop_video() {}

std::string video_error() { return last_error; }

Rect virtual_screen() {
  return Rect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
              GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

Window* create_window(const WindowOptions& options) {
  if (options.kind == WindowKind::preview) {
    last_error = "a preview window is made inside its host window";
    return nullptr;
  }
  HWND hwnd = nullptr;
  if (options.kind == WindowKind::screensaver) {
    // The full-screen screensaver: no frame, above everything, exactly the given rectangle.
    register_class(kScreensaverClass, ScreensaverWndProc);
    const Point at = options.position.value_or(Point{});
    hwnd = CreateWindowExA(WS_EX_TOPMOST, kScreensaverClass, options.title.c_str(),
                           WS_POPUP | (options.visible ? WS_VISIBLE : 0), at.x, at.y,
                           options.size.width, options.size.height, nullptr, nullptr,
                           module_instance(), nullptr);
  } else {
    register_class(kDashboardClass, WndProc, LoadCursorA(nullptr, IDC_ARROW));
    const DWORD style = options.resizable
                            ? WS_OVERLAPPEDWINDOW
                            : (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    // The options give the drawing area; the window is that plus its frame.
    RECT outer{0, 0, options.size.width, options.size.height};
    AdjustWindowRect(&outer, style, FALSE);
    // The smallest the user can drag the outer window to.
    minimum_track_size = options.minimum_size;
    const int x = options.position ? options.position->x : CW_USEDEFAULT;
    const int y = options.position ? options.position->y : CW_USEDEFAULT;
    hwnd =
        CreateWindowExA(0, kDashboardClass, options.title.c_str(),
                        style | (options.visible ? WS_VISIBLE : 0), x, y, outer.right - outer.left,
                        outer.bottom - outer.top, nullptr, nullptr, module_instance(), nullptr);
  }
  if (hwnd == nullptr) {
    remember_error("cannot create a window");
    return nullptr;
  }
  return adopt(hwnd, options.kind);
}

Window* create_child_window(ForeignWindowId host) {
  HWND parent = reinterpret_cast<HWND>(static_cast<INT_PTR>(host));
  RECT area{};
  if (!IsWindow(parent) || !GetClientRect(parent, &area)) {
    last_error = "the host window is gone";
    return nullptr;
  }
  register_class(kPreviewClass, DefWindowProcA);  // the preview reacts to no input
  HWND hwnd =
      CreateWindowExA(0, kPreviewClass, "", WS_CHILD | WS_VISIBLE, 0, 0, area.right - area.left,
                      area.bottom - area.top, parent, nullptr, module_instance(), nullptr);
  if (hwnd == nullptr) {
    remember_error("cannot draw into the host window");
    return nullptr;
  }
  return adopt(hwnd, WindowKind::preview);
}

void destroy_window(Window* window) {
  if (window == nullptr) return;
  // A child goes with its destroyed host; then there is nothing left to release.
  if (IsWindow(window->hwnd)) {
    ReleaseDC(window->hwnd, window->dc);
    DestroyWindow(window->hwnd);
  }
  delete window;
}

void show_window(Window* window) {
  ShowWindow(window->hwnd, SW_SHOW);
  UpdateWindow(window->hwnd);
}

void bring_to_front(Window* window) {
  SetForegroundWindow(window->hwnd);
  SetFocus(window->hwnd);
}

Size client_size(const Window* window) {
  RECT area{};
  GetClientRect(window->hwnd, &area);
  return Size{area.right - area.left, area.bottom - area.top};
}

void* native_window_handle(const Window* window) { return window->hwnd; }

void set_pointer_visible(bool visible) { ShowCursor(visible ? TRUE : FALSE); }

bool window_exists(ForeignWindowId window) {
  return window != 0 && IsWindow(reinterpret_cast<HWND>(static_cast<INT_PTR>(window)));
}

GlContext* create_modern_gl_context(Window* window) {
  start_video();
  HGLRC context = create_modern_gl_context(window->dc);
  if (context == nullptr) {
    last_error = "no OpenGL 3.3 core context";
    return nullptr;
  }
  return new GlContext{context};
}

void delete_gl_context(GlContext* context) {
  if (context == nullptr) return;
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context->rc);
  delete context;
}

bool gl_context_is_current() { return wglGetCurrentContext() != nullptr; }

void* gl_proc_address(const char* name) {
  // wglGetProcAddress knows only what came after OpenGL 1.1 (and some drivers answer a small
  // number instead of null); the 1.1 functions are exported by opengl32.dll itself.
  void* address = reinterpret_cast<void*>(wglGetProcAddress(name));
  const auto value = reinterpret_cast<INT_PTR>(address);
  if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
    static HMODULE opengl = LoadLibraryA("opengl32.dll");
    address = reinterpret_cast<void*>(GetProcAddress(opengl, name));
  }
  return address;
}

void swap_buffers(Window* window) { SwapBuffers(window->dc); }

bool poll_event(Event& event) {
  for (;;) {
    if (!pending_events.empty()) {
      event = pending_events.front();
      pending_events.pop_front();
      return true;
    }
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    if (message.message == WM_QUIT) {
      event = Event{EventKind::close_requested};
      return true;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
    if (pending_events.empty()) {
      event = Event{};
      return true;
    }
  }
}

}  // namespace platform
