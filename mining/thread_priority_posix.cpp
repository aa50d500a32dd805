// Linux: SCHED_IDLE runs a thread only when nothing else wants the processor. Where it is not
// allowed (a restricted container) nice 19 is the next best. Both apply to the calling thread
// alone: on Linux a thread id names one thread for setpriority.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "mining/thread_priority.h"

ThreadPriority lower_current_thread_priority() {
#ifdef SCHED_IDLE
  sched_param param{};
  param.sched_priority = 0;
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0) return ThreadPriority::idle;
#endif
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19) == 0)
    return ThreadPriority::lowest_normal;
  return ThreadPriority::unchanged;
}
