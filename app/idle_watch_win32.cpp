/*
 * Answers the idle-watch mode with a message box and status 2.
 */
#include <windows.h>

#include "app/idle_watch.h"

int run_idle_watch() {
  MessageBoxA(nullptr, "Windows starts the screensaver by itself; no idle watch is needed.",
              "Lumora KORDAN", MB_OK | MB_ICONINFORMATION);
  return 2;
}
