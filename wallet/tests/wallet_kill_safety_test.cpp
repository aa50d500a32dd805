// A process killed at any moment of create_wallet: a child process creates a wallet and is killed
// with SIGKILL at a random moment, many times over. Whatever moment it dies, a file named like a
// wallet is a whole wallet that unlocks, a half-written one only ever has a hidden temporary name
// that no listing shows and that never blocks creating the wallet again, and no file of the wallet
// folder is ever readable by anyone but its owner, not even for an instant.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O1 (the sanitizer presets) reports std::regex's internal std::function as "may be
// used uninitialized": a known false positive inside libstdc++'s <regex>. Silenced for this file,
// before any header brings <functional> in.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "wallet/tests/test_support.h"
#include "wallet/wallet.h"
#include "wallet/wallet_names.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kPassword = "kill me softly";

// Runs wanted; KORDAN_WALLET_KILL_RUNS sets another number for longer runs by hand. A loaded
// machine stops early at the time budget, after at least kMinimumRuns.
constexpr auto kTimeBudget = std::chrono::minutes(5);
constexpr int kMinimumRuns = 50;
int runs_wanted() {
  const char* text = std::getenv("KORDAN_WALLET_KILL_RUNS");
  if (text != nullptr && *text != '\0') return std::max(1, std::atoi(text));
  return 200;
}

struct Entry {
  std::string name;
  mode_t mode = 0;
};

// Every entry of the folder with its permission bits, as it is at this instant.
std::vector<Entry> entries_with_modes(const std::string& folder) {
  std::vector<Entry> found;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    // The entry may have been renamed away between the listing and the stat.
    if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      found.push_back({name, info.st_mode & 07777});
  }
  ::closedir(dir);
  return found;
}

bool is_hidden_temporary_of(const std::string& entry, const std::string& file_name) {
  static const std::regex suffix("\\.tmp-[0-9a-f]{16}");
  const std::string head = "." + file_name;
  return entry.rfind(head, 0) == 0 && std::regex_match(entry.substr(head.size()), suffix);
}

// The child: one wallet creation, with every permission bit the umask could give away.
[[noreturn]] void create_in_child(const std::string& folder, const std::string& name) {
  ::umask(0);
  try {
    create_wallet(folder, name, kPassword);
  } catch (...) {
    ::_exit(3);
  }
  ::_exit(0);
}

enum class KillMoment {
  anywhere,            // at a random time over the whole creation (mostly the key derivation)
  while_writing_file,  // a random few microseconds after its temporary file appears
};

struct RunResult {
  bool finished_before_kill = false;
  std::vector<std::string> loose_modes;  // entries seen with a mode other than 0600
};

// Forks a child that creates wallet `name` and kills it at the chosen moment, watching the
// folder's entries and their modes all the while.
RunResult create_and_kill(const std::string& folder, const std::string& name, KillMoment moment,
                          Clock::duration creation_time, std::mt19937_64& random) {
  const std::string file_name = "wallet_" + name + ".json";
  RunResult result;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) create_in_child(folder, name);

  const Clock::time_point started = Clock::now();
  std::uniform_int_distribution<long> anywhere(
      0, std::chrono::duration_cast<std::chrono::microseconds>(creation_time * 6 / 5).count());
  std::uniform_int_distribution<long> after_appearing(0, 3000);
  std::optional<Clock::time_point> kill_at;
  if (moment == KillMoment::anywhere)
    kill_at = started + std::chrono::microseconds(anywhere(random));
  const Clock::time_point give_up = started + creation_time * 10 + std::chrono::seconds(5);

  int status = 0;
  for (;;) {
    for (const Entry& entry : entries_with_modes(folder)) {
      if (entry.mode != 0600) result.loose_modes.push_back(entry.name);
      if (!kill_at && is_hidden_temporary_of(entry.name, file_name))
        kill_at = Clock::now() + std::chrono::microseconds(after_appearing(random));
    }
    if (::waitpid(child, &status, WNOHANG) == child) {
      result.finished_before_kill = true;
      break;
    }
    const Clock::time_point now = Clock::now();
    if ((kill_at && now >= *kill_at) || now >= give_up) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      // It may have finished just before the signal came.
      result.finished_before_kill = WIFEXITED(status);
      break;
    }
  }
  if (result.finished_before_kill) {
    EXPECT_EQ(WEXITSTATUS(status), 0) << name;
  }
  return result;
}

TEST(WalletKillSafety, AWalletKilledAtAnyMomentIsWholeOrHiddenAndNeverBlocksTheName) {
  ScratchDir scratch;
  const std::string folder = scratch / "wallets";  // made by the first creation, owner-only

  // How long one creation takes here, to spread the kills over it.
  Clock::time_point begun = Clock::now();
  create_wallet(folder, "timing", kPassword);
  const Clock::duration creation_time = Clock::now() - begun;
  struct stat folder_info;
  ASSERT_EQ(::stat(folder.c_str(), &folder_info), 0);
  EXPECT_EQ(folder_info.st_mode & 0777, 0700u);

  std::mt19937_64 random(std::random_device{}());
  const int runs_asked = runs_wanted();
  const Clock::time_point budget_ends = Clock::now() + kTimeBudget;
  int runs = 0;
  std::set<std::string> whole = {"timing"};    // wallets that must unlock
  std::vector<std::string> left_as_temporary;  // names whose creation died half-way through writing
  int killed = 0, killed_while_writing = 0, finished = 0;
  for (int run = 0; run < runs_asked && (run < kMinimumRuns || Clock::now() < budget_ends);
       ++run, ++runs) {
    const std::string name = "w" + std::to_string(run);
    const std::string file_name = "wallet_" + name + ".json";
    const KillMoment moment = run % 2 == 0 ? KillMoment::anywhere : KillMoment::while_writing_file;
    RunResult result = create_and_kill(folder, name, moment, creation_time, random);
    EXPECT_TRUE(result.loose_modes.empty()) << "entries seen with another mode than 0600: "
                                            << ::testing::PrintToString(result.loose_modes);
    (result.finished_before_kill ? finished : killed) += 1;

    bool final_file = false, temporary = false;
    for (const Entry& entry : entries_with_modes(folder)) {
      if (entry.name == file_name) {
        final_file = true;
      } else if (is_hidden_temporary_of(entry.name, file_name)) {
        temporary = true;
      } else {
        const bool earlier_wallet =
            entry.name.rfind("wallet_", 0) == 0 || entry.name.rfind(".wallet_", 0) == 0;
        EXPECT_TRUE(earlier_wallet) << "unexpected entry " << entry.name;
      }
      EXPECT_EQ(entry.mode, 0600u) << entry.name;
    }
    if (result.finished_before_kill) {
      EXPECT_TRUE(final_file) << name;
    }
    if (final_file) {
      // Named like a wallet: it must be the whole wallet.
      EXPECT_NO_THROW(load_wallet(folder, name, kPassword)) << name;
      whole.insert(name);
    } else if (temporary) {
      left_as_temporary.push_back(name);
    }
    if (!result.finished_before_kill && moment == KillMoment::while_writing_file)
      killed_while_writing += 1;
  }

  // Listings show the whole wallets only, never a temporary file.
  std::vector<std::string> listed = list_wallet_names(folder);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), whole);

  // A leftover temporary never blocks the name: creating the wallet again just works.
  for (std::size_t i = 0; i < left_as_temporary.size() && i < 3; ++i) {
    const std::string& name = left_as_temporary[i];
    EXPECT_NO_THROW(create_wallet(folder, name, kPassword)) << name;
    EXPECT_NO_THROW(load_wallet(folder, name, kPassword)) << name;
  }

  std::printf(
      "[wallet kill] %d runs: %d killed (%d of them after the temporary file appeared), %d "
      "finished "
      "first; %zu whole wallets, %zu temporary files left; one creation takes %.0f ms\n",
      runs, killed, killed_while_writing, finished, whole.size() - 1, left_as_temporary.size(),
      std::chrono::duration<double, std::milli>(creation_time).count());
  // The kills must really have landed in both phases for the runs to mean anything.
  EXPECT_GT(killed, runs / 4);
  EXPECT_GT(killed_while_writing, 0);
}

// A password change killed at any moment: the wallet file always opens with the old password or
// the new one, never with neither, and the change can be made again.
TEST(WalletKillSafety, APasswordChangeKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
  ScratchDir scratch;
  const std::string folder = scratch / "wallets";
  const std::string passwords[2] = {kPassword, "a brand new password"};
  const Wallet wallet = create_wallet(folder, "w", passwords[0]);
  Clock::time_point begun = Clock::now();
  change_wallet_password(folder, "w", passwords[0], passwords[1]);
  const Clock::duration change_time = Clock::now() - begun;
  int current = 1;  // index of the password the file is under now

  std::mt19937_64 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(change_time * 6 / 5).count());
  const Clock::time_point budget_ends = Clock::now() + std::chrono::minutes(2);
  int runs = 0, killed = 0, changed = 0;
  for (; runs < 40 && (runs < 10 || Clock::now() < budget_ends); ++runs) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        change_wallet_password(folder, "w", passwords[current], passwords[1 - current]);
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    // The first run is left to finish: on a loaded machine the child can take longer than the
    // change measured above, and every later run may then be killed before the end.
    const Clock::time_point kill_at =
        runs == 0 ? Clock::time_point::max()
                  : Clock::now() + std::chrono::microseconds(moment(random));
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) != child) {
      if (Clock::now() >= kill_at) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!WIFEXITED(status)) ++killed;
    int opens_with = -1;
    for (int i : {0, 1}) {
      try {
        EXPECT_EQ(load_wallet(folder, "w", passwords[i]).address, wallet.address);
        opens_with = i;
      } catch (const std::exception&) {
      }
    }
    ASSERT_NE(opens_with, -1) << "run " << runs << ": the wallet opens with neither password";
    if (opens_with != current) ++changed;
    current = opens_with;
  }
  std::printf("[password change kill] %d runs: %d killed, %d changed; one change takes %.0f ms\n",
              runs, killed, changed,
              std::chrono::duration<double, std::milli>(change_time).count());
  EXPECT_GT(killed, 0);
  EXPECT_GT(changed, 0);
  EXPECT_EQ(list_wallet_names(folder), std::vector<std::string>{"w"});
}

}  // namespace
