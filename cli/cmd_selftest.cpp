/*
 * Runs the KordanX known-answer test once, times it on the monotonic clock and turns the result
 * into the exit status: 0 when the test returns 1, otherwise 1.
 */
#include <chrono>
#include <cstdio>

#include "cli/commands.h"
#include "hash/kordanx.h"

int cmd_selftest(const Args&) {
  auto start = std::chrono::steady_clock::now();
  int32_t ok = kordanx_selftest();
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (ok == 1) {
    std::printf("KordanX self-test passed (one at a time and on the %s path, %.0f ms)\n",
                kordanx_hash_path_name(), ms);
    return 0;
  }
  std::printf(
      "KordanX self-test FAILED (%.0f ms): this build computes wrong hashes; do not mine with it\n",
      ms);
  return 1;
}
