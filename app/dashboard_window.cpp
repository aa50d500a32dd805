/*
 * Opens the dashboard window in stages: video, window, OpenGL context, function tables. Each stage
 * needs the one before it, so a failure shows a message, releases what the earlier stages made in
 * reverse order and returns the struct with both handles null. The handles are stored only after
 * the last stage, so a caller can test the window alone.
 */
#include "app/dashboard_window.h"

#include <cstdio>
#include <string>

#include "app/gl_tables.h"
#include "platform/system.h"
#include "version/build_version.h"

void show_dashboard_error(std::string_view text) {
  platform::show_message_box(kDashboardCaption, text, platform::MessageIcon::error);
}

DashboardWindow open_dashboard_window() {
  DashboardWindow dashboard;
  if (!platform::start_video()) {
    show_dashboard_error("Couldn't open a window on this display: " + platform::video_error());
    return dashboard;
  }

  platform::WindowOptions options;
  options.kind = platform::WindowKind::dashboard;
  options.title = std::string(kDashboardTitle) + " -- version " + build_version::text();
  options.size = kDashboardInitialSize;
  options.minimum_size = kDashboardMinimumSize;
  options.resizable = true;
  platform::Window* window = platform::create_window(options);
  if (window == nullptr) {
    // The error text is fetched before stop_video, while the video system that reported it is
    // still up.
    show_dashboard_error("Couldn't open a window on this display: " + platform::video_error());
    platform::stop_video();
    return dashboard;
  }

  platform::GlContext* context = platform::create_modern_gl_context(window);
  if (context == nullptr) {
    show_dashboard_error(
        "This machine's graphics driver doesn't support OpenGL 3.3 core -- can't run the "
        "GUI miner.");
    platform::destroy_window(window);
    platform::stop_video();
    return dashboard;
  }

  // Starts null because load_gl_tables requires it and fills in a name only on failure.
  const char* missing = nullptr;
  if (!load_gl_tables(&missing)) {
    char text[256];
    // A long name is cut to fit the 256 bytes, terminator included.
    std::snprintf(text, sizeof text, "Failed to load OpenGL function '%s'.",
                  missing != nullptr ? missing : "?");
    show_dashboard_error(text);
    platform::delete_gl_context(context);
    platform::destroy_window(window);
    platform::stop_video();
    return dashboard;
  }

  dashboard.window = window;
  dashboard.context = context;
  return dashboard;
}

void close_dashboard_window(DashboardWindow& dashboard) {
  if (dashboard.context != nullptr) platform::delete_gl_context(dashboard.context);
  if (dashboard.window != nullptr) platform::destroy_window(dashboard.window);
  // Leaves the caller's struct without dangling pointers to what was just destroyed.
  dashboard = {};
  platform::stop_video();
}
