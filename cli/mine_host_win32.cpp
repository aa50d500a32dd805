// Stop requests and the self-test on Windows: the console's Ctrl-C, Ctrl-Break and close events
// set an event the main thread waits on (the handler runs on a thread of its own, so no worker
// ever sees them). The self-test runs in this process: Windows has no fork, and starting the
// executable again costs more than the buffer it would spare.
#include <windows.h>

#include "cli/mine_host.h"
#include "hash/kordanx.h"

namespace {

HANDLE stop_event = nullptr;

BOOL WINAPI on_console_event(DWORD kind) {
  switch (kind) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      SetEvent(stop_event);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

void hold_stop_requests() {
  if (stop_event == nullptr) stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool wait_for_stop_request(int milliseconds) {
  if (stop_event == nullptr) {
    Sleep(static_cast<DWORD>(milliseconds));
    return false;
  }
  return WaitForSingleObject(stop_event, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
}

bool selftest_passes_isolated() { return kordanx_selftest() == 1; }
