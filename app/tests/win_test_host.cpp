// win_test_host <width> <height> <seconds>: what the Windows tests need to stand in for the
// desktop's screensaver settings, which show the preview inside a small window of their own.
// Creates and shows a plain top-level window titled "kordan preview host" with a client area of
// width x height, prints its handle as a decimal number (what "/p <window>" expects), keeps it
// for the given number of seconds, then destroys it and ends two seconds later. Halfway it
// prints a line "child <class> <width>x<height>" for each window inside it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kHostClass[] = "kordan_preview_host";
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT_PTR kReportTimer = 2;
UINT_PTR end_timer = 0;  // the thread timer that ends the program, once the window is gone

BOOL CALLBACK report_child(HWND child, LPARAM) {
  char class_name[256] = "";
  GetClassNameA(child, class_name, sizeof class_name);
  RECT area{};
  GetClientRect(child, &area);
  std::printf("child %s %ldx%ld\n", class_name, area.right - area.left, area.bottom - area.top);
  return TRUE;
}

LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER && wparam == kReportTimer) {
    KillTimer(window, kReportTimer);
    EnumChildWindows(window, report_child, 0);
    std::fflush(stdout);
    return 0;
  }
  if (message == WM_TIMER && wparam == kCloseTimer) {
    KillTimer(window, kCloseTimer);
    // The thread's timer outlives the window: it ends the message loop afterwards.
    end_timer = SetTimer(nullptr, 0, 2000, nullptr);
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: win_test_host <width> <height> <seconds>\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const int seconds = std::atoi(argv[3]);
  HINSTANCE instance = GetModuleHandleA(nullptr);

  WNDCLASSA window_class{};
  window_class.lpfnWndProc = host_procedure;
  window_class.hInstance = instance;
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  window_class.lpszClassName = kHostClass;
  if (!RegisterClassA(&window_class)) return 1;

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
  RECT outer{0, 0, width, height};
  AdjustWindowRect(&outer, style, FALSE);
  HWND window =
      CreateWindowExA(0, kHostClass, "kordan preview host", style, 40, 60, outer.right - outer.left,
                      outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetTimer(window, kReportTimer, static_cast<UINT>(seconds) * 500u, nullptr);
  SetTimer(window, kCloseTimer, static_cast<UINT>(seconds) * 1000u, nullptr);

  std::printf("%lld\n", static_cast<long long>(reinterpret_cast<INT_PTR>(window)));
  std::fflush(stdout);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == WM_TIMER && message.wParam == end_timer)
      break;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
