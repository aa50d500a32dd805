/*
 * Helpers for the hash tests that turn bytes into lowercase hex, text into bytes, and a length
 * into repeatable input.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline std::string hex_of(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

inline std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Deterministic test bytes: 0, 1, 2, ... wrapping at 256 with a multiplier so blocks differ.
inline std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  // The cast keeps the low 8 bits: i = 37 gives 262, stored as 6.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}
