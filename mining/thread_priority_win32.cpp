// Windows: the idle priority level puts the thread below every normal thread of the desktop.
// Only the thread is lowered, not the process's class, so the dashboard's own thread keeps its
// normal priority.
#include <windows.h>

#include "mining/thread_priority.h"

ThreadPriority lower_current_thread_priority() {
  if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE)) return ThreadPriority::idle;
  if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST))
    return ThreadPriority::lowest_normal;
  return ThreadPriority::unchanged;
}
