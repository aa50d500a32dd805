#pragma once
// The GUI library (Dear ImGui) on the dashboard window: its context with the dark style and no
// settings file, its SDL2 and OpenGL 3 back-ends, and the window's events fed to it.
// Main thread; the dashboard window's OpenGL context must be current for every call.

// Creates the GUI context and starts both back-ends on the window of the current context.
// False (and nothing left behind) when a back-end does not start.
bool start_dashboard_gui();

// Hands every pending window event to the GUI library. True when the user or the desktop asked
// the window to close.
bool pump_dashboard_events();

// Starts a GUI frame (back-ends first, then the library).
void begin_dashboard_gui_frame();

// Ends the frame and draws it into the window's back buffer over a cleared background sized to
// the window.
void render_dashboard_gui_frame();

// Shuts down the OpenGL 3 back-end, then the SDL2 back-end, then destroys the GUI context.
void stop_dashboard_gui();
