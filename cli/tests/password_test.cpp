// Where kordan-cli takes passwords and wallet folders from, in-process.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>

#include "cli/password.h"
#include "cli/wallet_dir.h"
#include "net/tests/test_environment.h"

namespace {

using test_tls::ScopedEnvironmentVariable;
using test_tls::TemporaryFile;

// At most one trailing "\n" or "\r\n" is dropped and nothing else is trimmed: "s3cret-pass\n\n"
// keeps its first line break, and " spaced out \n" keeps the spaces at both ends.
TEST(PasswordFileTest, OneFinalLineBreakIsNotPartOfThePassword) {
    struct Case {
        const char* content;
        const char* password;
    } cases[] = {
        {"s3cret-pass", "s3cret-pass"},        {"s3cret-pass\n", "s3cret-pass"},
        {"s3cret-pass\r\n", "s3cret-pass"},    {"s3cret-pass\n\n", "s3cret-pass\n"},
        {" spaced out \n", " spaced out "},    {"", ""},
        {"p\xc3\xa4sswort\n", "p\xc3\xa4sswort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        TemporaryFile file("password", c.content);
        EXPECT_EQ(password_from_file(file.path), c.password);
    }
    EXPECT_THROW(password_from_file("/nonexistent/password"), std::invalid_argument);
    // A folder exists, unlike the path above, and on Linux opening one for reading can succeed and
    // fail only at the first read. It has to throw too, not pass for an empty password.
    TemporaryFile folder_holder("x", "");
    EXPECT_THROW(password_from_file(folder_holder.folder), std::invalid_argument);
}

TEST(PasswordFileTest, TheFileComesBeforeTheEnvironment) {
    TemporaryFile file("password", "from-the-file\n");
    ScopedEnvironmentVariable variable(kPasswordVariable, "from-the-environment");
    EXPECT_EQ(read_password(parse_args({"--password-file", file.path}), "unused"), "from-the-file");
    EXPECT_EQ(read_password(parse_args({}), "unused"), "from-the-environment");
    EXPECT_EQ(read_new_password(parse_args({}), "unused"), "from-the-environment");
    // read_password has no minimum length, so an empty value comes back as it is;
    // read_new_password holds its result to the eight-byte rule.
    ScopedEnvironmentVariable empty(kPasswordVariable, "");
    EXPECT_EQ(read_password(parse_args({}), "unused"), "");
}

TEST(NewPasswordTest, TheCreateScreensRules) {
    const std::string mismatch = "Passwords don't match.";
    const std::string too_short = "Use a password with at least 8 characters.";
    // Rows with a mismatch include pairs long enough on both sides and one pair too short on both,
    // which fixes the order of the two checks. Length counts bytes, not letters, so four two-byte
    // letters are enough.
    struct Case {
        std::string password, confirmation, problem;
    } cases[] = {
        {"12345678", "12345678", ""},
        {"1234567", "1234567", too_short},
        {"", "", too_short},
        {"0123456789", "012345678", mismatch},
        {"01234567", "01234568", mismatch},
        {"1234567", "123456", mismatch},
        {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", ""},  // 8 bytes, 4 letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password + " / " + c.confirmation);
        EXPECT_EQ(new_password_problem(c.password, c.confirmation), c.problem);
    }
    // Five bytes, so the length rule must also hold for a password that comes from the
    // environment, where there is no confirmation to compare.
    ScopedEnvironmentVariable variable(kPasswordVariable, "short");
    try {
        read_new_password(parse_args({}), "unused");
        ADD_FAILURE() << "a short password was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), too_short);
    }
}

TEST(WalletDirTest, HomeThenUserProfileThenTheCurrentFolder) {
    // An empty variable counts the same as an unset one: with HOME "" the profile decides, and
    // with both empty the result falls back to "./.kordanchain".
    struct Case {
        std::optional<std::string> home, profile;
        std::string dir;
    } cases[] = {
        {"/home/ann", "C:/Users/ann", "/home/ann/.kordanchain"},
        {std::nullopt, "C:/Users/ann", "C:/Users/ann/.kordanchain"},
        {"", "C:/Users/ann", "C:/Users/ann/.kordanchain"},
        {std::nullopt, std::nullopt, "./.kordanchain"},
        {"", "", "./.kordanchain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        // Both variables are replaced for each row, since otherwise the HOME of whoever runs the
        // test would decide the rows that leave it out.
        ScopedEnvironmentVariable home("HOME", c.home), profile("USERPROFILE", c.profile);
        EXPECT_EQ(default_wallet_dir(), c.dir);
    }
}

}  // namespace
