// The small parts of kordan-cli mine: password files, the wallet folder, hash-rate spans, numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/hash_rate_history.h"
#include "cli/number_text.h"
#include "cli/password.h"
#include "cli/wallet_dir.h"

namespace {

struct ScopedVariable {
  ScopedVariable(const char* variable, std::optional<std::string> value) : name(variable) {
    if (const char* old = std::getenv(variable)) previous = old;
    if (value) {
      ::setenv(variable, value->c_str(), 1);
    } else {
      ::unsetenv(variable);
    }
  }
  ~ScopedVariable() {
    if (previous) {
      ::setenv(name.c_str(), previous->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::string name;
  std::optional<std::string> previous;
};

// A file of ours alone, as secrets are kept.
std::string write_temp(const std::string& name, const std::string& content) {
  std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream(path, std::ios::binary) << content;
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return path;
}

TEST(WalletDir, HomeThenUserProfileThenHere) {
  struct Case {
    std::optional<std::string> home, profile;
    const char* dir;
  } cases[] = {
      {"/home/ada", "C:/Users/ada", "/home/ada/.kordanchain"},
      {std::nullopt, "C:/Users/ada", "C:/Users/ada/.kordanchain"},
      {"", "C:/Users/ada", "C:/Users/ada/.kordanchain"},
      {std::nullopt, std::nullopt, "./.kordanchain"},
  };
  for (const Case& c : cases) {
    ScopedVariable home("HOME", c.home);
    ScopedVariable profile("USERPROFILE", c.profile);
    EXPECT_EQ(default_wallet_dir(), c.dir);
    EXPECT_EQ(wallet_dir(parse_args({})), c.dir);
    EXPECT_EQ(wallet_dir(parse_args({"--dir", "/srv/w"})), "/srv/w");
  }
}

TEST(Password, FileGivesItsFirstLineWithoutTheLineEnd) {
  struct Case {
    const char* content;
    const char* password;
  } cases[] = {{"s3cret\n", "s3cret"},
               {"s3cret", "s3cret"},
               {"s3cret\r\n", "s3cret"},
               {"two words \n2nd\n", "two words "},
               {"\n", ""},
               {"", ""}};
  for (const Case& c : cases) {
    std::string path = write_temp("kordan-cli-password-test", c.content);
    EXPECT_EQ(read_password_file(path), c.password) << c.content;
    std::filesystem::remove(path);
  }
  EXPECT_THROW(read_password_file("/nonexistent/password"), std::runtime_error);
}

// The terminal reader gathers a line in a fixed buffer; what it hands on is the password, and the
// buffer is wiped whatever happens.
TEST(Password, LinesBecomePasswordsAndTheBufferIsWiped) {
  struct Case {
    std::string line;
    std::optional<std::string> password;  // nothing: refused as too long
  } cases[] = {{"s3cret", "s3cret"},
               {"s3cret\r", "s3cret"},
               {"", ""},
               {std::string(1024, 'p'), std::string(1024, 'p')},
               {std::string(1025, 'p'), std::nullopt},
               {std::string(5000, 'p'), std::nullopt}};
  for (const Case& c : cases) {
    char buffer[1025 + 8];
    std::fill(std::begin(buffer), std::end(buffer), 'z');
    std::copy_n(c.line.begin(), std::min(c.line.size(), std::size_t{1025}), buffer);
    const std::size_t length = std::min(c.line.size(), std::size_t{1025});
    if (c.password) {
      EXPECT_EQ(password_from_line(buffer, length, sizeof buffer), *c.password);
    } else {
      EXPECT_THROW(password_from_line(buffer, length, sizeof buffer), std::runtime_error);
    }
    EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](char b) { return b == 0; }))
        << c.line.size();
  }
}

// A password file others can read gives the password away; one others can change chooses it.
// Refused (std::invalid_argument: exit 2) with what to do: chmod for a file of ours, and for a file
// of another user, which only its owner could chmod, a word that it is theirs.
TEST(Password, OnlyAFileOfOursAloneIsRead) {
  struct Case {
    mode_t mode;
    bool other_owner;
    std::string message;  // empty: read
  } cases[] = {
      {0600, false, ""},
      {0400, false, ""},
      {0640, false, "must be readable by no one else (mode 0640); chmod 600 "},
      {0604, false, "must be readable by no one else (mode 0604); chmod 600 "},
      {0620, false, "must be readable by no one else (mode 0620); chmod 600 "},
      {0700, false, ""},
      {0600, true, "belongs to another user"},
      {0644, true, "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.other_owner ? " another user's" : ""));
    std::string path = write_temp("kordan-cli-password-mode", "s3cret\n");
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    // Only root can give a file away; otherwise a file root keeps readable for all plays it.
    if (c.other_owner && ::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    } else if (c.other_owner) {
      if (c.mode == 0600) continue;  // no file of another user's that we could read
      path = "/etc/hostname";
    }
    if (c.message.empty()) {
      EXPECT_EQ(read_password_file(path), "s3cret");
    } else {
      try {
        read_password_file(path);
        ADD_FAILURE() << "read";
      } catch (const std::invalid_argument& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("the password file " + path + " " + c.message, 0), 0u) << message;
        EXPECT_EQ(message.find("chmod") == std::string::npos, c.other_owner) << message;
      }
    }
    if (path != "/etc/hostname") std::filesystem::remove(path);
  }
}

TEST(Password, SourcesInOrderAndNeverTheCommandLine) {
  std::string path = write_temp("kordan-cli-password-test-2", "from-file\n");
  {
    ScopedVariable variable(kPasswordVariable, "from-env");
    EXPECT_EQ(wallet_password(parse_args({"--password-file", path}), "?"), "from-file");
    EXPECT_EQ(wallet_password(parse_args({}), "?"), "from-env");
    try {
      wallet_password(parse_args({"--password", "plain"}), "?");
      FAIL() << "a password on the command line was taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("--password-file"), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove(path);
}

TEST(HashRateHistory, RatesOverEachSpan) {
  HashRateHistory history;
  EXPECT_EQ(history.rate_over(10), 0.0);
  // 1,000 H/s for the first 100 s, then 3,000 H/s.
  std::uint64_t attempts = 0;
  for (int t = 0; t <= 160; ++t) {
    history.add(t, attempts);
    attempts += t < 100 ? 1000 : 3000;
  }
  EXPECT_DOUBLE_EQ(history.rate_over(10), 3000.0);
  EXPECT_DOUBLE_EQ(history.rate_over(60), 3000.0);
  EXPECT_NEAR(history.rate_over(15 * 60), (100 * 1000.0 + 60 * 3000.0) / 160.0,
              1e-9);  // run is younger
}

TEST(HashRateHistory, KeepsOnlyWhatTheLongestSpanNeeds) {
  HashRateHistory history;
  for (int t = 0; t <= 2000; ++t) history.add(t, static_cast<std::uint64_t>(t) * 500);
  EXPECT_LE(history.readings.size(), 902u);
  EXPECT_LE(history.readings.front().seconds, 2000 - 900);
  EXPECT_DOUBLE_EQ(history.rate_over(15 * 60), 500.0);
}

TEST(NumberText, ThousandsAndRates) {
  EXPECT_EQ(with_thousands(0), "0");
  EXPECT_EQ(with_thousands(999.4), "999");
  EXPECT_EQ(with_thousands(1234567), "1,234,567");
  EXPECT_EQ(hash_rate_text(950), "950 H/s");
  EXPECT_EQ(hash_rate_text(8612), "8.61 kH/s");
  EXPECT_EQ(hash_rate_text(1.2e6), "1.20 MH/s");
}

}  // namespace
