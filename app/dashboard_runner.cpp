#include "app/dashboard_runner.h"

#include "app/dashboard_window.h"
#include "app/gl/gl11.h"
#include "app/platform_system.h"

namespace {
constexpr std::uint32_t kFrameSleepMs = 16;
}

int run_dashboard() {
  DashboardWindow dashboard = open_dashboard_window();
  if (dashboard.window == nullptr) return 1;
  platform::show_window(dashboard.window);

  for (;;) {
    bool close = false;
    platform::Event event;
    while (platform::poll_event(event)) {
      if (event.kind == platform::EventKind::close_requested) close = true;
    }
    if (close) break;

    const platform::Size size = platform::client_size(dashboard.window);
    gl11::Viewport(0, 0, size.width, size.height);
    gl11::ClearColor(0.06f, 0.06f, 0.08f, 1.0f);
    gl11::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    platform::swap_buffers(dashboard.window);
    platform::sleep_milliseconds(kFrameSleepMs);
  }

  close_dashboard_window(dashboard);
  return 0;
}
