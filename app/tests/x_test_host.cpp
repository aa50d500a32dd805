// x_test_host: what the GUI test needs from X11 that the command-line tools do not offer.
//
//   x_test_host host <width> <height>  creates and shows a plain window, as the desktop's
//                                      screensaver settings would for the preview, prints its id,
//                                      then reads commands from standard input: "destroy"
//                                      destroys it (and prints "destroyed"); end of input ends
//                                      the program, which also takes the window away.
//   x_test_host close <id>             asks the window to close the way a window manager does
//                                      when the user clicks its close box (WM_DELETE_WINDOW).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int host(int width, int height) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 40, 60, width, height,
                                      0, BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, "x_test_host");
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (;;) {  // until the server says it is on the screen
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  std::printf("%lu\n", window);
  std::fflush(stdout);
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command == "destroy") {
      XDestroyWindow(display, window);
      XSync(display, False);
      std::printf("destroyed\n");
      std::fflush(stdout);
    }
  }
  XCloseDisplay(display);
  return 0;
}

int close_window(Window window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "host") == 0) {
    return host(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
    return close_window(std::strtoul(argv[2], nullptr, 0));
  }
  std::fprintf(stderr, "usage: x_test_host host <width> <height> | close <window id>\n");
  return 2;
}
