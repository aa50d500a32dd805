#pragma once
// The GUI library (Dear ImGui) on the dashboard window: its context with the dark style and no
// settings file, its OpenGL 3 renderer, and its input through the platform layer.
// Main thread; the dashboard window's OpenGL context must be current for every call.
#include "platform/window.h"

// Creates the GUI context and starts the input and the renderer on the window. False (and
// nothing left behind) when either does not start.
bool start_dashboard_gui(platform::Window* window);

// Takes every pending window event (the GUI library sees each one). True when the user or the
// desktop asked the window to close.
bool pump_dashboard_events();

// Starts a GUI frame (input and renderer first, then the library).
void begin_dashboard_gui_frame(platform::Window* window);

// Ends the frame and draws it into the window's back buffer over a cleared background sized to
// the window.
void render_dashboard_gui_frame(platform::Window* window);

// Stops the renderer, then the input, then destroys the GUI context.
void stop_dashboard_gui();
