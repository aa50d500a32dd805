#include "cli/number_text.h"

#include <cstdio>

std::string with_thousands(double value) {
  std::string digits = std::to_string(static_cast<long long>(value + 0.5));
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string hash_rate_text(double hashes_per_second) {
  char text[32];
  if (hashes_per_second < 1e3) {
    std::snprintf(text, sizeof text, "%.0f H/s", hashes_per_second);
  } else if (hashes_per_second < 1e6) {
    std::snprintf(text, sizeof text, "%.2f kH/s", hashes_per_second / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f MH/s", hashes_per_second / 1e6);
  }
  return text;
}
