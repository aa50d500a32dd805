/*
 * Checks how a list of words is split into positionals, options and the help and version flags,
 * and how an option is read as a bounded integer. Each test parses its words afresh, so no state
 * passes between tests, and wrong input is expected as std::invalid_argument.
 */
#include "cli/args.h"

#include <gtest/gtest.h>

TEST(ParseArgs, SplitsPositionalsAndOptions) {
  // Names in the second argument take no value: --yes is stored as "1", while --dir takes the next
  // word, which leaves alice as a positional.
  Args a = parse_args({"create", "--dir", "/tmp/w", "alice", "--yes"}, {"yes"});
  EXPECT_EQ(a.positional, (std::vector<std::string>{"create", "alice"}));
  EXPECT_EQ(a.option("dir"), "/tmp/w");
  EXPECT_EQ(a.option("yes"), "1");
  EXPECT_FALSE(a.option("threads"));
}

TEST(ParseArgs, OptionWithoutValueIsAnError) {
  EXPECT_THROW(parse_args({"--threads"}), std::invalid_argument);
}

// Asking for help or the version never fails, wherever the word stands: not as a missing value,
// not as the value of an option before it, not beside a wrong option.
TEST(ParseArgs, HelpAndVersionAreNeverValues) {
  struct Case {
    std::vector<std::string> argv;
    bool help;
    bool version;
  } cases[] = {
      {{"--help"}, true, false},
      {{"-h"}, true, false},
      {{"--version"}, false, true},
      {{"--threads", "4", "--help"}, true, false},
      {{"--wallet", "--help"}, true, false},
      {{"--compare", "--help"}, true, false},
      {{"--colour", "--version"}, false, true},
      {{"create", "--help", "--dir"}, true, false},
      {{"--password-file", "-h"}, true, false},
      {{"--wallet", "alice"}, false, false},
  };
  for (const auto& c : cases) {
    Args a = parse_args(c.argv, {"compare"});
    EXPECT_EQ(a.help, c.help) << c.argv[0] << " " << c.argv.back();
    EXPECT_EQ(a.version, c.version) << c.argv[0] << " " << c.argv.back();
  }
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
  // 0 and 65 lie just outside 1 to 64, the 20-digit number is too large for long long, and 4x must
  // fail as a whole.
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
