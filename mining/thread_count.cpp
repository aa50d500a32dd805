/*
 * Limits the reported hardware thread count to 1 through 4; an unknown count, reported as 0, gives
 * 1.
 */
#include "mining/thread_count.h"

#include <algorithm>
#include <thread>

int default_mining_threads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}
