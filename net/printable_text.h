#pragma once
// Texts that come from a node (reasons, error bodies, tokens, hit names, addresses) before they
// are shown on a terminal or in the dashboard. A node may send any bytes; shown raw, escape
// sequences would move the cursor, retitle the window or overwrite what we printed ("REJECTED"
// turned into a fake confirmation).
#include <cstddef>
#include <string>
#include <string_view>

// How much of a node's free text is kept in a status line: enough to read the reason, never
// megabytes reprinted every few seconds.
inline constexpr std::size_t kNodeTextBytes = 200;

// `text` as UTF-8 with every control character replaced by '?': C0 (below 0x20), DEL (0x7f) and
// C1 (U+0080 to U+009F, whose 8-bit forms such as the single byte 0x9B are control sequence
// introducers on some terminals). Each byte that is not part of well-formed UTF-8 becomes '?'
// as well. Everything else is kept as it is.
std::string printable_text(std::string_view text);

// The length of the well-formed UTF-8 sequence at the front of `text` (not empty), with its code
// point in `code_point`; 0 when the first byte does not start one (a stray or missing
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF).
std::size_t utf8_sequence_at(std::string_view text, char32_t& code_point);

// C0 controls, DEL and the C1 controls U+0080 to U+009F.
bool is_control_character(char32_t code_point);

// Code points that show nothing, show as a mere blank, or change the direction of the text around
// them: no-break and other non-ASCII spaces (U+00A0, U+2000 to U+200A, U+3000, ...), zero-width
// characters and direction marks (U+200B to U+200F), bidirectional embeddings, overrides and
// isolates (U+202A to U+202E, U+2066 to U+2069), the other format characters (soft hyphen, word
// joiner, byte-order mark, tags, ...), fillers, variation selectors, line and paragraph
// separators, private-use code points and noncharacters. A text made only of other characters
// looks the same on screen only when it is the same text (up to lookalike letters).
bool is_invisible_character(char32_t code_point);

// printable_text of `text`, cut to at most `max_bytes` bytes at a character boundary, with
// "..." after it when something was cut.
std::string printable_excerpt(std::string_view text, std::size_t max_bytes = kNodeTextBytes);
