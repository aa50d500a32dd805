/*
 * Recomputes both sums from the stored samples on each add, so an evicted sample leaves no residue
 * in the rate.
 */
#include "mining/hash_rate_window.h"

double HashRateWindow::add(std::uint64_t attempts, double seconds) {
  samples.push_back({attempts, seconds});
  while (samples.size() > capacity) samples.pop_front();
  double total_attempts = 0.0;
  double total_seconds = 0.0;
  for (const Sample& s : samples) {
    total_attempts += static_cast<double>(s.attempts);
    total_seconds += s.seconds;
  }
  // Weighted by time: 100 attempts in 1 s and 500 in 3 s give 150.
  return total_seconds > 0.0 ? total_attempts / total_seconds : 0.0;
}
