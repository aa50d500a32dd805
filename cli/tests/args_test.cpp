#include "cli/args.h"

#include <gtest/gtest.h>

TEST(ParseArgs, SplitsPositionalsAndOptions) {
  Args a = parse_args({"create", "--dir", "/tmp/w", "alice", "--yes"}, {"yes"});
  EXPECT_EQ(a.positional, (std::vector<std::string>{"create", "alice"}));
  EXPECT_EQ(a.option("dir"), "/tmp/w");
  EXPECT_EQ(a.option("yes"), "1");
  EXPECT_FALSE(a.option("threads"));
}

TEST(ParseArgs, OptionWithoutValueIsAnError) {
  EXPECT_THROW(parse_args({"--threads"}), std::invalid_argument);
}

TEST(IntOption, RangeAndSyntax) {
  struct Case {
    const char* text;
    bool ok;
    long long value;
  } cases[] = {
      {"4", true, 4},   {"1", true, 1}, {"0", false, 0},  {"65", false, 0},
      {"4x", false, 0}, {"", false, 0}, {"-2", false, 0}, {"99999999999999999999", false, 0}};
  for (const auto& c : cases) {
    Args a = parse_args({"--threads", c.text});
    if (c.ok) {
      EXPECT_EQ(a.int_option("threads", 9, 1, 64), c.value) << c.text;
    } else {
      EXPECT_THROW(a.int_option("threads", 9, 1, 64), std::invalid_argument) << c.text;
    }
  }
  EXPECT_EQ(parse_args({}).int_option("threads", 9, 1, 64), 9);
}
