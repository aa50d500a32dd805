#pragma once
// The dashboard's main window: its title and sizes, and its creation with the OpenGL context.
#include <string_view>

#include "platform/window.h"

// The window's title is this, then " -- version " and the build's version and commit: the
// version is named once, by the build that made the program.
inline constexpr std::string_view kDashboardTitle = "Lumora KORDAN -- KordanX Miner GUI";
inline constexpr platform::Size kDashboardInitialSize{1280, 800};
// The user can resize the window freely above this.
inline constexpr platform::Size kDashboardMinimumSize{1000, 650};

// The caption of the dashboard's start-up messages.
inline constexpr std::string_view kDashboardCaption = "Lumora KORDAN";

// Tells the user `text` in an error message box captioned kDashboardCaption.
void show_dashboard_error(std::string_view text);

// The dashboard window with its OpenGL 3.3 core context current and the GL tables loaded, not
// yet shown. On failure the user has been told in a message box and both are null.
struct DashboardWindow {
  platform::Window* window = nullptr;
  platform::GlContext* context = nullptr;
};

// Connects to the display, creates the window (placed by the desktop, resizable, at least
// kDashboardMinimumSize) and its context, and loads the GL tables. The messages on failure:
// "This machine's graphics driver doesn't support OpenGL 3.3 core -- can't run the GUI miner."
// and "Failed to load OpenGL function '<name>'.", captioned kDashboardCaption.
DashboardWindow open_dashboard_window();

// Deletes the context, destroys the window and disconnects from the display.
void close_dashboard_window(DashboardWindow& dashboard);
