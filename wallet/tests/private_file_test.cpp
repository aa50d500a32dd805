#include "wallet/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "wallet/tests/test_support.h"

namespace {

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(PrivateFile, NewFileHasExactContentAndOwnerOnlyModeWhateverTheUmask) {
  // The most permissive umask a caller could have, and one that would take the owner's bits too.
  for (const mode_t mask : {mode_t{0}, mode_t{0377}}) {
    ScratchDir dir;
    const mode_t previous = umask(mask);
    const bool written = write_new_private_file(dir.path, "f.json", "{\n  \"k\": \"v\"\n}");
    umask(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(read_file(dir / "f.json"), "{\n  \"k\": \"v\"\n}");
    EXPECT_EQ(mode_of(dir / "f.json"), 0600u) << "umask " << std::oct << mask;
    EXPECT_EQ(entries_of(dir.path), std::vector<std::string>{"f.json"});
  }
}

// The caller's early existence check can race with another writer; the final step must still
// refuse to replace whatever holds the name, and leave no temporary file behind.
TEST(PrivateFile, NeverReplacesAnExistingEntry) {
  ScratchDir dir;
  write_file(dir / "taken.json", "original");
  ASSERT_EQ(mkdir((dir / "folder.json").c_str(), 0700), 0);
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "dangling.json").c_str()), 0);

  for (const char* name : {"taken.json", "folder.json", "dangling.json"})
    EXPECT_FALSE(write_new_private_file(dir.path, name, "new content")) << name;

  EXPECT_EQ(read_file(dir / "taken.json"), "original");
  EXPECT_EQ(entries_of(dir.path),
            (std::vector<std::string>{"dangling.json", "folder.json", "taken.json"}));
  EXPECT_EQ(access((dir / "elsewhere").c_str(), F_OK), -1);  // the link was not followed
}

TEST(PrivateFile, FolderThatIsNotAFolderFailsWithItsReason) {
  ScratchDir dir;
  write_file(dir / "plain", "x");
  try {
    write_new_private_file(dir / "plain", "f.json", "content");
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::not_a_directory);
  }
  EXPECT_EQ(read_file(dir / "plain"), "x");
}

// One holder at a time, also within one process (each holder opens the lock file anew); a waiter
// gives up with "busy" after its wait; the lock file goes with its holder, and a leftover one of a
// killed holder stops no one.
TEST(ChangeLock, OneHolderAtATimeAndNothingLeftBehind) {
  ScratchDir dir;
  {
    const ChangeLock held(dir.path, "contacts.json");
    EXPECT_EQ(entries_of(dir.path), std::vector<std::string>{".contacts.json.lock"});
    try {
      ChangeLock second(dir.path, "contacts.json", std::chrono::milliseconds(50));
      ADD_FAILURE() << "a second holder";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::device_or_resource_busy);
      EXPECT_EQ(change_failure_reason(error), "another program is changing it; try again");
    }
    // Another file's lock is another lock.
    const ChangeLock other(dir.path, "wallet_a.json", std::chrono::milliseconds(50));
  }
  EXPECT_EQ(entries_of(dir.path), std::vector<std::string>{});

  write_file(dir / ".contacts.json.lock", "");  // its holder was killed
  { const ChangeLock after_a_kill(dir.path, "contacts.json", std::chrono::milliseconds(50)); }
  EXPECT_EQ(entries_of(dir.path), std::vector<std::string>{});

  try {
    ChangeLock nowhere(dir / "missing", "contacts.json");
    ADD_FAILURE() << "locked in a missing folder";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  }
}

// Under the lock no writer of the name is at work, so its temporary files are a killed writer's
// and go; nothing else does: other names, other patterns, folders and links.
TEST(ChangeLock, TakingItRemovesTheTemporaryFilesOfAKilledWriter) {
  ScratchDir dir;
  const std::string ours = ".contacts.json.tmp-0123456789abcdef";
  struct Entry {
    std::string name;
    char kind;  // 'f' file, 'd' folder, 'l' link
    bool removed;
  } entries[] = {
      {ours, 'f', true},
      {".contacts.json.tmp-fedcba9876543210", 'f', true},
      {".contacts.json.tmp-0123456789ABCDEF", 'f', false},
      {".contacts.json.tmp-0123456789abcde", 'f', false},
      {".contacts.json.tmp-0123456789abcdef0", 'f', false},
      {"contacts.json.tmp-0123456789abcdef", 'f', false},
      {".wallet_a.json.tmp-0123456789abcdef", 'f', false},
      {".contacts.json.tmp-aaaaaaaaaaaaaaaa", 'd', false},
      {".contacts.json.tmp-bbbbbbbbbbbbbbbb", 'l', false},
      {"contacts.json", 'f', false},
  };
  for (const Entry& e : entries) {
    if (e.kind == 'f') {
      write_file(dir / e.name, "x");
    } else if (e.kind == 'd') {
      ASSERT_EQ(mkdir((dir / e.name).c_str(), 0700), 0);
    } else {
      ASSERT_EQ(symlink((dir / ours).c_str(), (dir / e.name).c_str()), 0);
    }
  }
  { const ChangeLock lock(dir.path, "contacts.json"); }
  for (const Entry& e : entries) {
    struct stat info {};
    EXPECT_EQ(lstat((dir / e.name).c_str(), &info) != 0, e.removed) << e.name;
  }
}

}  // namespace
