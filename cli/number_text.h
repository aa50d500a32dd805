// Numbers as kordan-cli prints them.
#pragma once
#include <string>

// Rounded to a whole number with thousands separated by commas: 8765.4 -> "8,765".
std::string with_thousands(double value);

// A hash rate with its unit: "950 H/s", "8.61 kH/s", "1.20 MH/s".
std::string hash_rate_text(double hashes_per_second);
