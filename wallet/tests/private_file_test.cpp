#include "wallet/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
