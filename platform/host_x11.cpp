#include "platform/host_x11.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace platform::x11 {
namespace {

Display* connection = nullptr;

Display* our_connection() {
  if (connection == nullptr) connection = XOpenDisplay(nullptr);
  return connection;
}

// X window ids are 29-bit numbers; a larger one would be cut on the wire and name some other
// window.
constexpr ForeignWindowId kLargestWindowId = 0x1FFFFFFF;

int trapped_error_code = 0;

int trap_error(Display*, XErrorEvent* error) {
  trapped_error_code = error->error_code;
  return 0;
}

// Once our child lives inside a host, the host may go at any moment, taking the child with it.
// Every request that still names the child then fails with a window or drawable error, on our
// connection, the window system library's or the GL driver's. Xlib's default handler would end
// the process with exit code 1, but a gone host is the preview's normal end: the runner notices
// it at its next check and finishes.
int tolerate_error(Display*, XErrorEvent*) { return 0; }

// Runs `request` with X errors trapped; true when it raised none.
template <typename Request>
bool without_errors(Display* display, Request request) {
  XSync(display, False);
  trapped_error_code = 0;
  XErrorHandler previous = XSetErrorHandler(trap_error);
  request();
  XSync(display, False);
  XSetErrorHandler(previous);
  return trapped_error_code == 0;
}

bool get_attributes(Display* display, ForeignWindowId id, XWindowAttributes& attributes) {
  if (id <= 0 || id > kLargestWindowId) return false;
  Status status = 0;
  bool clean = without_errors(display, [&] {
    status = XGetWindowAttributes(display, static_cast<::Window>(id), &attributes);
  });
  return clean && status != 0;
}

}  // namespace

bool window_exists(ForeignWindowId id) {
  Display* display = our_connection();
  if (display == nullptr) return false;
  XWindowAttributes attributes;
  return get_attributes(display, id, attributes);
}

unsigned long create_child_window(ForeignWindowId host) {
  Display* display = our_connection();
  if (display == nullptr) return 0;
  XWindowAttributes host_attributes;
  if (!get_attributes(display, host, host_attributes)) return 0;

  XSetErrorHandler(tolerate_error);
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;  // nothing painted under the first frame
  ::Window child =
      XCreateWindow(display, static_cast<::Window>(host), 0, 0,
                    static_cast<unsigned>(std::max(host_attributes.width, 1)),
                    static_cast<unsigned>(std::max(host_attributes.height, 1)), 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWBackPixmap, &attributes);
  XMapWindow(display, child);
  XSync(display, False);
  XWindowAttributes child_attributes;
  if (!get_attributes(display, static_cast<ForeignWindowId>(child), child_attributes)) return 0;
  return child;
}

void settle(void* display) {
  XErrorHandler previous = XSetErrorHandler(tolerate_error);
  XSync(static_cast<Display*>(display), False);
  XSetErrorHandler(previous);
}

void close_connection() {
  if (connection == nullptr) return;
  settle(connection);
  XCloseDisplay(connection);
  connection = nullptr;
}

}  // namespace platform::x11
