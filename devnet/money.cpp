#include "devnet/money.h"

#include <charconv>
#include <cmath>
#include <string>

std::optional<Units> to_units(double amount) {
  if (!std::isfinite(amount) || std::fabs(amount) > static_cast<double>(kMaxUnits / kUnitsPerKrdn))
    return std::nullopt;
  // The shortest text that reads back as this double is what the sender wrote (or would have):
  // its digits, not the binary value times 10^8, say how many units are meant.
  char text[400];
  auto [end, ec] =
      std::to_chars(text, text + sizeof text, std::fabs(amount), std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  std::string digits(text, end);
  auto point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  if (fraction.size() > 8) return std::nullopt;
  fraction.append(8 - fraction.size(), '0');
  Units units = 0;
  for (char c : whole + fraction) units = units * 10 + (c - '0');
  if (units > kMaxUnits) return std::nullopt;
  return amount < 0 ? -units : units;
}

double to_krdn(Units units) {
  return static_cast<double>(units) / static_cast<double>(kUnitsPerKrdn);
}
