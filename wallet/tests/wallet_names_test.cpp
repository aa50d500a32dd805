/*
 * Checks the rules for wallet names and the file paths and listings built on them. One table of
 * accepted names and one of refused names go through wallet_name_problem, where an empty text
 * means the name is fine. The refused ones also go through wallet_file_path, which must throw the
 * same message. The listing tests fill a scratch folder with real entries and compare the names
 * read back from it, order included.
 */
#include "wallet/wallet_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "wallet/tests/test_support.h"

namespace {

TEST(WalletNames, PlainNamesAreAccepted) {
  // Several of these sit right beside a refused case: "..a" begins with two dots but is not "..",
  // and 64 bytes is the longest length that passes, since 65 is refused further down. The empty
  // name is valid too.
  const std::string names[] = {"main",         "",
                               "..a",          "a.b",
                               " spaced out ", "caf\xc3\xa9",
                               "\xe5\x90\x8d", "\xf0\x9f\x92\xb0",
                               "it's",         std::string(64, 'x')};
  for (const std::string& name : names) EXPECT_EQ(wallet_name_problem(name), "") << name;
}

TEST(WalletNames, WalletFilePathUsesForwardSlashAndPattern) {
  EXPECT_EQ(wallet_file_path("/home/u/.kordanchain", "main"),
            "/home/u/.kordanchain/wallet_main.json");
  EXPECT_EQ(wallet_file_path("rel", ""), "rel/wallet_.json");
}

// A Windows path is shown with one kind of separator, whatever mix the folder came with; a POSIX
// path keeps its backslashes, which are ordinary characters there.
TEST(WalletNames, JoinedPathsUseOneKindOfSeparator) {
  // The separator is an argument rather than taken from the platform, so both the Windows and the
  // POSIX results are checked on whatever system runs the test.
  struct Case {
    const char* directory;
    char separator;
    const char* joined;
  } cases[] = {
      {"C:\\Users\\ann", '\\', "C:\\Users\\ann\\.kordanchain"},
      {"C:/Users/ann", '\\', "C:\\Users\\ann\\.kordanchain"},
      {"C:\\Users/ann\\wallets", '\\', "C:\\Users\\ann\\wallets\\.kordanchain"},
      {"\\\\server/share", '\\', "\\\\server\\share\\.kordanchain"},
      {"/home/ann", '/', "/home/ann/.kordanchain"},
      {"/home/back\\slash", '/', "/home/back\\slash/.kordanchain"},
      {".", '/', "./.kordanchain"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(joined_path(c.directory, ".kordanchain", c.separator), c.joined) << c.directory;
}

TEST(WalletNames, NamesThatCouldLeaveTheFolderOrAreNotPlainTextAreRefused) {
  struct Case {
    std::string name;
    std::string message;
  };
  const std::string separator = "Wallet names can't contain '/' or '\\'.";
  const std::string control = "Wallet names can't contain control characters.";
  const std::string utf8 = "Wallet names must be valid UTF-8 text.";
  // Each row fixes which message wins: "../x" gets the separator message, not the one about dots.
  // The explicit length 4 keeps the NUL byte in its case; without it the string would end after
  // "nul".
  const Case cases[] = {
      {"../x", separator},
      {"a/b", separator},
      {"/etc/passwd", separator},
      {"..\\x", separator},
      {".", "A wallet can't be named '.' or '..'."},
      {"..", "A wallet can't be named '.' or '..'."},
      {"a\nb", control},
      {"tab\t", control},
      {std::string("nul\0", 4), control},
      {"del\x7f", control},
      {"c1 \xc2\x85", control},  // U+0085, next line
      {"\xff", utf8},
      {"caf\xc3", utf8},           // cut short
      {"\xc0\xaf", utf8},          // overlong "/"
      {"\xed\xa0\x80", utf8},      // surrogate
      {"\xf4\x90\x80\x80", utf8},  // above U+10FFFF
      {std::string(65, 'x'), "Wallet names can be at most 64 bytes long."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wallet_name_problem(c.name), c.message) << c.name;
    // Building a path must refuse the name by itself, so a caller that skips wallet_name_problem
    // still gets no path out of the folder.
    try {
      wallet_file_path("dir", c.name);
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(WalletList, FindsWalletFilesByPatternSortedByByte) {
  ScratchDir dir;
  for (const char* file : {"wallet_b.json", "wallet_A.json", "wallet_a.json", "notes.txt",
                           "wallet_c.JSON", "Wallet_d.json", "wallet_.json", "wallet.json",
                           ".wallet_e.json.tmp-0011223344556677", "wallet_\xc3\xa9.json"})
    write_file(dir / file, "{}");
  // Any kind of entry counts, as long as the name fits.
  ASSERT_EQ(mkdir((dir / "wallet_folder.json").c_str(), 0700), 0);
  // The link's target does not exist, so a listing that followed links would lose this entry.
  ASSERT_EQ(symlink("missing", (dir / "wallet_link.json").c_str()), 0);

  // Byte order puts "A" (0x41) before "a" (0x61) and the name starting with 0xc3 after all the
  // ASCII ones. The empty name comes from "wallet_.json".
  const std::vector<std::string> expected = {"", "A", "a", "b", "folder", "link", "\xc3\xa9"};
  EXPECT_EQ(list_wallet_names(dir.path), expected);
}

TEST(WalletList, UnreadableFolderGivesEmptyList) {
  ScratchDir dir;
  EXPECT_TRUE(list_wallet_names(dir / "missing").empty());
  write_file(dir / "wallet_x.json", "{}");
  EXPECT_TRUE(list_wallet_names(dir / "wallet_x.json").empty());  // a file, not a folder
  // The same folder with a trailing slash does list its one wallet, so the empty results above
  // come from the paths given.
  EXPECT_TRUE(list_wallet_names(dir.path + "/").size() == 1);
}

}  // namespace
