#include "cli/hash_rate_history.h"

void HashRateHistory::add(double seconds, std::uint64_t attempts) {
  readings.push_back({seconds, attempts});
  // Keep one reading at or beyond the longest span, so that span is always fully covered.
  while (readings.size() > 2 && readings[1].seconds <= seconds - longest_span) readings.pop_front();
}

double HashRateHistory::rate_over(double span) const {
  if (readings.size() < 2) return 0.0;
  const Reading& last = readings.back();
  const Reading* first = &readings.front();
  for (const Reading& r : readings) {
    if (r.seconds > last.seconds - span) break;
    first = &r;
  }
  double seconds = last.seconds - first->seconds;
  if (seconds <= 0.0 || last.attempts < first->attempts) return 0.0;
  return static_cast<double>(last.attempts - first->attempts) / seconds;
}
