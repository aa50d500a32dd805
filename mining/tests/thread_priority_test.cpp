// Mining threads run at the lowest priority the system gives, and only they do.
#include "mining/thread_priority.h"

#include <gtest/gtest.h>

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// The calling thread's priority as the system reports it, in the terms of ThreadPriority.
ThreadPriority current_priority() {
#ifdef _WIN32
  const int level = GetThreadPriority(GetCurrentThread());
  if (level == THREAD_PRIORITY_IDLE) return ThreadPriority::idle;
  if (level == THREAD_PRIORITY_LOWEST) return ThreadPriority::lowest_normal;
#else
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_IDLE)
    return ThreadPriority::idle;
  errno = 0;
  if (getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())) == 19 && errno == 0)
    return ThreadPriority::lowest_normal;
#endif
  return ThreadPriority::unchanged;
}

TEST(ThreadPriority, LowersTheCallingThreadOnly) {
  const ThreadPriority before = current_priority();
  ThreadPriority reported = ThreadPriority::unchanged;
  ThreadPriority seen = ThreadPriority::unchanged;
  std::thread miner([&] {
    reported = lower_current_thread_priority();
    seen = current_priority();
  });
  miner.join();
  // What it says it did is what the system reports, and this machine allows at least nice 19.
  EXPECT_NE(reported, ThreadPriority::unchanged);
  EXPECT_EQ(seen, reported);
  // The thread that started it (the dashboard's, in the program) keeps its priority.
  EXPECT_EQ(current_priority(), before);
}

}  // namespace
