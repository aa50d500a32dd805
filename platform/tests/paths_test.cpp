/*
 * Checks the per-user data folder, the executable's path and the performance counter against the
 * running system. The folder cases each set three environment variables through a scoped object,
 * ask for the folder while it lives, and get the old environment back at the end. The environment
 * belongs to the whole process, so this restoring is what keeps one case from leaking into the
 * next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/system.h"

namespace {

// Sets (or, for nullopt, unsets) the variables for the life of the object.
class Environment {
 public:
  explicit Environment(std::map<std::string, std::optional<std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      // Copied before set() runs, since changing the variable may invalidate the pointer from
      // getenv(). An empty optional records that it was unset.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      set(name, value);
    }
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) set(name, value);
  }

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// The cases below fill these by position: the three variables in order, then the result.
struct FolderCase {
  std::optional<std::string> local_app_data, xdg_data_home, home;
  std::optional<std::string> expected;
};

class LocalAppDataFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(LocalAppDataFolder, FollowsTheFallbackOrder) {
  const FolderCase& c = GetParam();
  // Needs a name: an unnamed temporary would restore the variables before the folder is asked for.
  Environment environment(
      {{"LOCALAPPDATA", c.local_app_data}, {"XDG_DATA_HOME", c.xdg_data_home}, {"HOME", c.home}});
  EXPECT_EQ(platform::local_app_data_folder(), c.expected);
}

// Distinct from "", which sets a variable to empty text.
const std::nullopt_t unset = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalAppDataFolder,
    testing::Values(FolderCase{"/data/local", "/xdg/data", "/home/ada", "/data/local"},
                    FolderCase{"", "/xdg/data", "/home/ada", ""},  // set, even empty: it wins
                    FolderCase{unset, "/xdg/data", "/home/ada", "/xdg/data"},
                    FolderCase{unset, "", "/home/ada", "/home/ada/.local/share"},
                    FolderCase{unset, "relative/data", "/home/ada", "/home/ada/.local/share"},
                    FolderCase{unset, unset, "/home/ada", "/home/ada/.local/share"},
                    FolderCase{unset, unset, "", unset}, FolderCase{unset, unset, unset, unset}));

TEST(ExecutablePath, NamesThisTestProgram) {
  const std::optional<std::string> path = platform::executable_path();
  ASSERT_TRUE(path);
  // Tied to the name the test program is built under; renaming it breaks this check.
  EXPECT_EQ(std::filesystem::path(*path).filename(), "platform_paths_test");
  // Compares the files themselves, not the text of the paths, as /proc/self/exe is a link.
  EXPECT_TRUE(std::filesystem::equivalent(*path, "/proc/self/exe"));
}

TEST(PerformanceCounter, RunsForwardAtItsFrequency) {
  const std::uint64_t frequency = platform::performance_frequency();
  ASSERT_GT(frequency, 0u);
  const std::uint64_t before = platform::performance_counter();
  platform::sleep_milliseconds(20);
  const std::uint64_t after = platform::performance_counter();
  // Dividing as integers would give 0 for anything under a second. The limit is one millisecond
  // below the 20 slept, to allow for small differences between the clocks.
  EXPECT_GE(static_cast<double>(after - before) / static_cast<double>(frequency), 0.019);
}

}  // namespace
