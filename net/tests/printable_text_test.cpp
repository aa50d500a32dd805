// What a node wrote, as the terminal and the dashboard get to show it.
#include "net/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each byte of a broken or overlong sequence gives its own question mark, so the surrogate's three
// bytes give three, while a well-formed C1 control of two bytes gives just one.
TEST(PrintableTextTest, ControlsAndBrokenUtf8BecomeQuestionMarks) {
  struct Case {
    const char* what;
    // A std::string, not a C string: the NUL row needs its length of 3 to carry the byte after the
    // NUL.
    std::string node_text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text and UTF-8 stay", "stale job \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "stale job \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"escape sequence", "\x1b[1A\x1b[2KCONFIRMED", "?[1A?[2KCONFIRMED"},
      {"line end, tab, bell, DEL", "a\r\nb\tc\x07\x7f", "a??b?c??"},
      {"8-bit CSI, a single byte",
       "\x9b"
       "2J",
       "?2J"},
      {"C1 CSI as UTF-8 (U+009B)",
       "\xC2\x9B"
       "2J",
       "?2J"},
      {"first and last C1", "\xC2\x80x\xC2\x9F", "?x?"},
      {"U+00A0 is printable", "\xC2\xA0", "\xC2\xA0"},
      {"truncated sequence", "ok\xE2\x82", "ok??"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"NUL inside", std::string("a\0b", 3), "a?b"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable_text(c.node_text), c.shown) << c.what;
}

TEST(PrintableTextTest, ExcerptsAreCutAtACharacterBoundary) {
  // The three dots come on top of the default limit of 200 bytes, so a cut excerpt can be 203
  // bytes long.
  EXPECT_EQ(printable_excerpt(std::string(8 * 1024 * 1024, 'x')), std::string(200, 'x') + "...");
  EXPECT_EQ(printable_excerpt(std::string(200, 'x')), std::string(200, 'x'));
  // A two-byte character that would end past the limit is left out whole.
  EXPECT_EQ(printable_excerpt(std::string(199, 'x') + "\xC3\xA9"), std::string(199, 'x') + "...");
  // With a limit of 2, two escapes turn into question marks and the third is dropped.
  EXPECT_EQ(printable_excerpt("\x1b\x1b\x1b", 2), "??...");
}

}  // namespace
