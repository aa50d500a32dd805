/*
 * Rewrites a copy byte by byte; bytes from 0x80 up, UTF-8 included, stay.
 */
#include "mining/printable_text.h"

std::string printable_text(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return out;
}
