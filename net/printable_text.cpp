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

bool is_invisible_character(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kInvisible[] = {
      {0x00a0, 0x00a0},     // no-break space
      {0x00ad, 0x00ad},     // soft hyphen
      {0x034f, 0x034f},     // combining grapheme joiner
      {0x061c, 0x061c},     // Arabic letter mark
      {0x115f, 0x1160},     // Hangul fillers
      {0x17b4, 0x17b5},     // Khmer inherent vowels
      {0x180b, 0x180f},     // Mongolian variation selectors and vowel separator
      {0x1680, 0x1680},     // Ogham space mark
      {0x2000, 0x200f},     // spaces, zero-width characters, direction marks
      {0x2028, 0x202f},     // line and paragraph separators, embeddings and overrides, narrow space
      {0x205f, 0x206f},     // medium space, word joiner, invisible operators, isolates
      {0x3000, 0x3000},     // ideographic space
      {0x3164, 0x3164},     // Hangul filler
      {0xe000, 0xf8ff},     // private use
      {0xfdd0, 0xfdef},     // noncharacters
      {0xfe00, 0xfe0f},     // variation selectors
      {0xfeff, 0xfeff},     // zero-width no-break space (byte-order mark)
      {0xffa0, 0xffa0},     // half-width Hangul filler
      {0xfff0, 0xfffb},     // interlinear annotation controls
      {0x1bca0, 0x1bca3},   // shorthand format controls
      {0x1d173, 0x1d17a},   // musical format controls
      {0xe0000, 0xe0fff},   // tags, variation selectors supplement
      {0xf0000, 0x10ffff},  // private use planes
  };
  if ((c & 0xfffe) == 0xfffe) return true;  // U+FFFE and U+FFFF of every plane: noncharacters
  for (const Range& range : kInvisible)
    if (c >= range.first && c <= range.last) return true;
  return false;
}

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
