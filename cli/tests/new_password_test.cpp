// The password of a new wallet: the create screen's rules, and where scripts give it.
#include "cli/new_password.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "cli/password.h"
#include "net/tests/test_environment.h"

namespace {

using test_tls::ScopedEnvironmentVariable;

// Compared as whole strings, so any change in the wording of the messages breaks these tests.
const std::string kMismatch = "Passwords don't match.";
const std::string kTooShort = "Use a password with at least 8 characters.";

TEST(NewPasswordTest, TheCreateScreensRules) {
  // An empty problem means the pair is accepted. The comparison comes before the length rule:
  // "1234567" with "123456" is too short on both sides, yet reports the mismatch.
  struct Case {
    std::string password, confirmation, problem;
  } cases[] = {
      {"12345678", "12345678", ""},
      {"1234567", "1234567", kTooShort},
      {"", "", kTooShort},
      {"0123456789", "012345678", kMismatch},
      {"01234567", "01234568", kMismatch},
      {"1234567", "123456", kMismatch},
      {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4",
       ""},  // 8 bytes, 4 letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + " / " + c.confirmation);
    EXPECT_EQ(new_password_problem(c.password, c.confirmation), c.problem);
  }
}

TEST(NewPasswordTest, ScriptsGiveItOnceAndTheRulesStillHold) {
  test_tls::TemporaryFile file("password", "from-the-file\n");
  ASSERT_EQ(::chmod(file.path.c_str(), 0600), 0);
  // Set while the file is read too, so the first expectation shows that --password-file wins over
  // the variable.
  ScopedEnvironmentVariable variable(kPasswordVariable, "from-the-environment");
  EXPECT_EQ(read_new_password(parse_args({"--password-file", file.path}), "unused"),
            "from-the-file");
  EXPECT_EQ(read_new_password(parse_args({}), "unused"), "from-the-environment");

  ScopedEnvironmentVariable short_one(kPasswordVariable, "short");
  // Caught by hand because the message matters as well as the type. Without ADD_FAILURE, a call
  // that returned normally would let the test pass.
  try {
    read_new_password(parse_args({}), "unused");
    ADD_FAILURE() << "a short password was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), kTooShort);
  }
}

}  // namespace
