#pragma once
// The mode a user gets with no command-line argument: the dashboard window with its GUI, from
// the wallet screens to the mining panel and the spectrum, until the user closes the window.
//
// Start-up: the window and its OpenGL 3.3 core context (dashboard_window.h), the GUI library,
// the one AppState (wallet folder from HOME, USERPROFILE or "."; the node box from the build's
// default nodes or KORDAN_NODES). Each frame: the window's events, the frame time (at most
// 0.25 s), draw_dashboard_ui, swap, a 16 ms sleep. Shut-down: the miner is stopped and joined,
// the GPU objects, the GUI and the window go, then the AppState once no background poll or
// transfer can touch it any more.

// Returns 0 after the user closed the window, 1 when the dashboard could not start (the user
// has been told why in a message box).
int run_dashboard();
