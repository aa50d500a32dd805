#include "net/printable_text.h"

std::size_t utf8_sequence_at(std::string_view text, char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2, minimum = 0x80, code_point = lead & 0x1f;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, minimum = 0x800, code_point = lead & 0x0f;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, minimum = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0) != 0x80) return 0;
    code_point = (code_point << 6) | (next & 0x3f);
  }
  if (code_point < minimum || code_point > 0x10ffff ||
      (code_point >= 0xd800 && code_point <= 0xdfff))
    return 0;
  return length;
}

bool is_control_character(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

namespace {

std::string filtered(std::string_view text, std::size_t max_bytes) {
  std::string out;
  out.reserve(text.size() < max_bytes ? text.size() : max_bytes);
  while (!text.empty()) {
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence_at(text, code_point);
    const bool keep = length > 0 && !is_control_character(code_point);
    const std::size_t step = length > 0 ? length : 1;
    const std::size_t grows = keep ? length : 1;
    if (out.size() + grows > max_bytes) {
      out += "...";
      return out;
    }
    if (keep) {
      out.append(text.substr(0, length));
    } else {
      out.push_back('?');
    }
    text.remove_prefix(step);
  }
  return out;
}

}  // namespace

std::string printable_text(std::string_view text) { return filtered(text, std::string::npos); }

std::string printable_excerpt(std::string_view text, std::size_t max_bytes) {
  return filtered(text, max_bytes);
}
