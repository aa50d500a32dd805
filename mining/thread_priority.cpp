/*
 * Reads the environment on each call; only the exact text "normal" gives false, so unset or
 * "Normal" gives true.
 */
#include <cstdlib>
#include <cstring>

#include "mining/thread_priority.h"

bool mining_priority_lowered() {
  const char* wanted = std::getenv("KORDAN_MINING_PRIORITY");
  return !(wanted && std::strcmp(wanted, "normal") == 0);
}
