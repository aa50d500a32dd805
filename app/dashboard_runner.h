#pragma once
// The mode a user gets with no command-line argument.
//
// For now the dashboard is its window alone: the titled, resizable OpenGL window, cleared each
// frame, that closes normally. The GUI (wallet screens, mining panel, spectrum) replaces the
// body of this runner; the window, its messages and the frame pacing stay.

// Returns 0 after the user closed the window, 1 when the dashboard could not start (the user
// has been told why in a message box).
int run_dashboard();
