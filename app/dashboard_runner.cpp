#include "app/dashboard_runner.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/dashboard_desktop.h"
#include "app/dashboard_gui.h"
#include "app/dashboard_window.h"
#include "app/frame_clock.h"
#include "platform/gui_input.h"
#include "app/idle_mining_desktop.h"
#include "app/notices_desktop.h"
#include "app/power_proxy_desktop.h"
#include "platform/system.h"
#include "net/trust_roots.h"
#include "ui/account_tasks.h"
#include "ui/dashboard_ui.h"
#include "ui/frame_rate.h"

namespace {

constexpr std::uint32_t kFrameSleepMs = 16;
// Every poll ends within one request's 5-second limit and a transfer stops at once when asked,
// so they are all done well within this; see the end of run_dashboard.
constexpr std::chrono::seconds kBackgroundTaskWait{12};

}  // namespace

int run_dashboard() {
  // Extra trust roots that cannot be used are an error, never silently ignored.
  try {
    trust_roots::check_extra_roots();
  } catch (const std::exception& error) {
    show_dashboard_error(error.what());
    return 1;
  }

  DashboardWindow dashboard = open_dashboard_window();
  if (dashboard.window == nullptr) return 1;
  platform::show_window(dashboard.window);
  if (!start_dashboard_gui(dashboard.window)) {
    show_dashboard_error("Couldn't start the GUI on this window.");
    close_dashboard_window(dashboard);
    return 1;
  }

  auto app = std::make_unique<AppState>();
  prepare_app_state(*app, node_defaults_from_environment());
  app->screensaver_desktop = platform_screensaver_desktop();
  app->show_frame_rate = app->print_frame_rate = frame_rate_wanted_from_environment();
  connect_idle_mining(app->idle_mining);
  connect_desktop_notices(app->notices);
  app->hash_rate_chart.interval_seconds = chart_interval_from_environment();
  app->chart_file = chart_file_from_environment();
  connect_battery_pause(app->battery_pause);
  connect_proxy_setting(app->proxy);

  FrameClock clock{platform::performance_frequency(), platform::performance_counter()};
  while (!pump_dashboard_events()) {
    const double dt = clock.advance(platform::performance_counter());
    // Asked for from the environment, the figure also goes to standard output once a second,
    // where a benchmark reads it; F3 only shows it on the screen.
    if (count_frame(app->frame_rate, dt) && app->print_frame_rate) {
      std::printf("frame rate: %.1f\n", app->frame_rate.rate);
      std::fflush(stdout);
    }
    begin_dashboard_gui_frame(dashboard.window);
    // F3 shows or hides the frame rate, as KORDAN_SHOW_FPS=1 does from the start.
    if (platform::function_key_pressed(3)) app->show_frame_rate = !app->show_frame_rate;
    draw_dashboard_ui(*app, dt);
    render_dashboard_gui_frame(dashboard.window);
    platform::swap_buffers(dashboard.window);
    platform::sleep_milliseconds(kFrameSleepMs);
  }

  app->engine.stop();
  // The GPU objects go while their context is still current.
  app->render_target.destroy();
  app->waterfall.shutdown();
  stop_dashboard_gui();
  close_dashboard_window(dashboard);

  // The polls and a transfer run on detached threads that write into the state. Once none runs
  // the state goes; should one still hang past every time limit, the state is left to the
  // process's end rather than freed under it.
  if (wait_for_account_tasks(*app, kBackgroundTaskWait)) {
    app.reset();
  } else {
    static_cast<void>(app.release());
  }
  return 0;
}
