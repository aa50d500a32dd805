/*
 * Exercises the settings store against a real file in a private temporary folder. The fixture
 * points XDG_CONFIG_HOME at that folder, so the store finds its file through the environment while
 * the tests read and write the same path directly. Changes follow one sequence: open a section,
 * set values on it, close it; only the close reaches the file. Other tests put something
 * unsuitable in the file's place, such as a folder, an oversized file or a named pipe, and expect
 * the store to refuse it.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/settings.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDesktop = "Control Panel\\Desktop";

// A fresh XDG_CONFIG_HOME for each test, removed afterwards.
class SettingsStore : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, and root is
    // copied from it afterwards.
    char pattern[] = "/tmp/kordan-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    // Only the path is set here. Neither the file nor its folder exists yet, so a test that starts
    // with store() also checks that the store creates both.
    file = root + "/lumora-kordan/settings.ini";
  }
  void TearDown() override {
    chmod(file.c_str(), 0600);
    fs::remove_all(root);
    unsetenv("XDG_CONFIG_HOME");
  }

  // The file's exact bytes, line ends included; an empty string when it cannot be opened.
  std::string contents() const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Puts text into the file without going through the store. The folder is made first because an
  // ofstream does not create one.
  void write(const std::string& text) const {
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // Runs a whole open, set and close sequence. False when the section does not open, a value is
  // refused or the close fails; a refused value does not stop the others from being stored.
  bool store(const char* section,
             std::initializer_list<std::pair<const char*, const char*>> values) {
    std::optional<platform::SettingsSection> open = platform::open_settings_section(section);
    if (!open) return false;
    bool all_set = true;
    for (const auto& [name, value] : values) {
      // The call stands left of && so that it runs even after an earlier refusal; the other way
      // round, the short circuit would skip it.
      all_set = platform::set_settings_value(*open, name, value) && all_set;
    }
    return platform::close_settings_section(*open) && all_set;
  }

  std::string root;
  std::string file;
};

TEST_F(SettingsStore, InstallerValuesGoIntoANewFileUnderXdgConfigHome) {
  EXPECT_EQ(platform::settings_file_path(), file);
  ASSERT_TRUE(store(kDesktop, {{"SCRNSAVE.EXE", "/opt/lk/LumoraKordanMiner.scr"},
                               {"ScreenSaveActive", "1"},
                               {"ScreenSaveTimeOut", "600"}}));
  EXPECT_EQ(contents(),
            "[Control Panel\\Desktop]\n"
            "SCRNSAVE.EXE=/opt/lk/LumoraKordanMiner.scr\n"
            "ScreenSaveActive=1\n"
            "ScreenSaveTimeOut=600\n");
  EXPECT_EQ(platform::read_settings_value(kDesktop, "ScreenSaveTimeOut"), "600");
  // Section and value names are found whatever their letter case.
  EXPECT_EQ(platform::read_settings_value("control panel\\DESKTOP", "scrnsave.exe"),
            "/opt/lk/LumoraKordanMiner.scr");
  EXPECT_EQ(platform::read_settings_value(kDesktop, "Wallpaper"), std::nullopt);
  EXPECT_EQ(platform::read_settings_value("Other", "ScreenSaveActive"), std::nullopt);
}

// An existing value keeps its line and the file's own spelling of the name; a new one goes right
// after the last name=value line of its section, ahead of lines the store does not understand. The
// same name in another section stays untouched, and the CR LF line end comes back as a plain LF.
TEST_F(SettingsStore, RewritingReplacesInPlaceAndKeepsEverythingElse) {
  write(
      "# kept comment\r\n"
      "[Other]\n"
      "ScreenSaveTimeOut=5\n"
      "\n"
      "[control panel\\desktop]\n"
      "Wallpaper=/img/sea.png\n"
      "screensavetimeout=60\n"
      "a line of no known kind\n"
      "; trailing comment of the section\n"
      "\n"
      "[Last]\n"
      "x= spaced value \n");
  ASSERT_TRUE(store(kDesktop, {{"ScreenSaveTimeOut", "86400"}, {"ScreenSaveActive", "1"}}));
  EXPECT_EQ(contents(),
            "# kept comment\n"
            "[Other]\n"
            "ScreenSaveTimeOut=5\n"
            "\n"
            "[control panel\\desktop]\n"
            "Wallpaper=/img/sea.png\n"
            "screensavetimeout=86400\n"
            "ScreenSaveActive=1\n"
            "a line of no known kind\n"
            "; trailing comment of the section\n"
            "\n"
            "[Last]\n"
            "x= spaced value \n");
  // Blanks after the equals sign belong to the value and survive the rewrite.
  EXPECT_EQ(platform::read_settings_value("Last", "x"), " spaced value ");
  EXPECT_EQ(platform::read_settings_value("Other", "ScreenSaveTimeOut"), "5");
}

// A line is split at its first equals sign, so "SCRNSAVE.EXE=/a=b/c.scr" gives back "/a=b/c.scr".
// An empty value reads as an empty string, which differs from the nullopt of a missing one.
TEST_F(SettingsStore, ValuesMayHoldEqualsSignsAndBeEmpty) {
  ASSERT_TRUE(store(kDesktop, {{"SCRNSAVE.EXE", "/a=b/c.scr"}, {"Empty", ""}}));
  EXPECT_EQ(platform::read_settings_value(kDesktop, "SCRNSAVE.EXE"), "/a=b/c.scr");
  EXPECT_EQ(platform::read_settings_value(kDesktop, "Empty"), "");
}

TEST_F(SettingsStore, UnstorableNamesAndValuesAreRefusedAndTheRestIsStored) {
  std::optional<platform::SettingsSection> open = platform::open_settings_section(kDesktop);
  ASSERT_TRUE(open);
  // Each of these names would read back as something else. For example, "a=b" with value 1 would
  // make the line "a=b=1", which is the name "a" with the value "b=1"; a leading bracket would
  // look like a section, and a line break would split the line.
  for (const char* name : {"", "[x", "#x", ";x", "a=b", "a\nb", "a\rb"}) {
    EXPECT_FALSE(platform::set_settings_value(*open, name, "1")) << name;
  }
  EXPECT_FALSE(platform::set_settings_value(*open, "Line", "one\ntwo"));
  // The length is given because a plain literal would end at the zero byte and pass only "a".
  EXPECT_FALSE(platform::set_settings_value(*open, "Zero", std::string_view("a\0b", 3)));
  EXPECT_TRUE(platform::set_settings_value(*open, "ScreenSaveActive", "1"));
  ASSERT_TRUE(platform::close_settings_section(*open));
  EXPECT_EQ(contents(), "[Control Panel\\Desktop]\nScreenSaveActive=1\n");

  EXPECT_FALSE(platform::open_settings_section("a]b"));
  EXPECT_FALSE(platform::open_settings_section("a\nb"));
}

TEST_F(SettingsStore, AValueSetTwiceKeepsTheLastAndNothingIsWrittenBeforeClose) {
  std::optional<platform::SettingsSection> open = platform::open_settings_section(kDesktop);
  ASSERT_TRUE(open);
  ASSERT_TRUE(platform::set_settings_value(*open, "ScreenSaveTimeOut", "60"));
  // The same setting in other letters: the value becomes 120, while the name keeps the spelling of
  // the first call.
  ASSERT_TRUE(platform::set_settings_value(*open, "SCREENSAVETIMEOUT", "120"));
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(platform::close_settings_section(*open));
  EXPECT_EQ(contents(), "[Control Panel\\Desktop]\nScreenSaveTimeOut=120\n");
}

TEST_F(SettingsStore, AFailedWriteLeavesTheFileAsItWas) {
  write("[Control Panel\\Desktop]\nScreenSaveActive=0\n");
  std::optional<platform::SettingsSection> open = platform::open_settings_section(kDesktop);
  ASSERT_TRUE(open);
  ASSERT_TRUE(platform::set_settings_value(*open, "ScreenSaveActive", "1"));
  // The new file is written beside the old one first; a folder in its place makes that fail.
  const std::string beside = file + ".new-" + std::to_string(getpid());
  // This blocks the write only while the name above matches the one the store forms from its path
  // and the process id.
  fs::create_directory(beside);
  EXPECT_FALSE(platform::close_settings_section(*open));
  EXPECT_EQ(contents(), "[Control Panel\\Desktop]\nScreenSaveActive=0\n");
  fs::remove(beside);
  // Nothing was lost: closing again stores the value.
  EXPECT_TRUE(platform::close_settings_section(*open));
  EXPECT_EQ(contents(), "[Control Panel\\Desktop]\nScreenSaveActive=1\n");
}

TEST_F(SettingsStore, AnUnreadableStoreCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
  write("[Control Panel\\Desktop]\nScreenSaveActive=0\n");
  chmod(file.c_str(), 0000);
  EXPECT_FALSE(platform::open_settings_section(kDesktop));
}

// The settings path cannot exist below a plain file, and this must not pass for a store that is
// merely not there yet.
TEST_F(SettingsStore, AStoreWhoseFolderIsAFileCannotBeOpened) {
  std::ofstream(root + "/lumora-kordan") << "not a folder";
  EXPECT_FALSE(platform::open_settings_section(kDesktop));
}

TEST_F(SettingsStore, AStoreThatIsAFolderCannotBeOpened) {
  fs::create_directories(file);
  EXPECT_FALSE(platform::open_settings_section(kDesktop));
}

// A store of exactly the limit is read; one byte more, and the store is refused whole: every
// value reads as missing, no section opens (so nothing is lost by a rewrite), and the reason names
// the file.
TEST_F(SettingsStore, AFileLargerThanTheLimitIsRefusedWithItsReason) {
  const std::string head = "[Control Panel\\Desktop]\nScreenSaveActive=1\n";
  for (const std::size_t size : {head.size() + 2, platform::kSettingsFileLimit,
                                 platform::kSettingsFileLimit + 1, std::size_t{1} << 20}) {
    // The "#" and the line end take two bytes, so head and filler together come to exactly size.
    // Head is 43 bytes, which makes the smallest size 45, with no x at all.
    const std::string filler = "#" + std::string(size - head.size() - 2, 'x') + "\n";
    write(head + filler);
    ASSERT_EQ(fs::file_size(file), size);
    const bool fits = size <= platform::kSettingsFileLimit;
    EXPECT_EQ(platform::read_settings_value(kDesktop, "ScreenSaveActive"),
              fits ? std::optional<std::string>("1") : std::nullopt)
        << size;
    EXPECT_EQ(platform::open_settings_section(kDesktop).has_value(), fits) << size;
    const std::optional<std::string> problem = platform::settings_store_problem();
    if (fits) {
      EXPECT_EQ(problem, std::nullopt) << size;
    } else {
      // ASSERT, because the lines below dereference problem.
      ASSERT_TRUE(problem) << size;
      EXPECT_NE(problem->find(file), std::string::npos) << *problem;
      EXPECT_NE(problem->find("larger than 64 KiB"), std::string::npos) << *problem;
      EXPECT_EQ(fs::file_size(file), size);  // left as it was
    }
  }
}

// Peak memory of this process in KiB.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives this in KiB. It is a high-water mark that does not fall when memory is freed, so a
  // buffer already released still shows.
  return usage.ru_maxrss;
}

// A 400 MB file (sparse: it takes no disk) is refused by its size, before anything is read: the
// process's peak memory does not grow by anything like the file.
TEST_F(SettingsStore, AHugeFileIsNotReadAtAll) {
  // The file begins with a proper value, so a store that read just its start would return 1
  // instead of nothing.
  write("[Control Panel\\Desktop]\nScreenSaveActive=1\n#");
  fs::resize_file(file, 400u << 20);
  const long before = peak_rss_kib();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(platform::read_settings_value(kDesktop, "ScreenSaveActive"), std::nullopt);
    EXPECT_TRUE(platform::settings_store_problem());
  }
  // The allowance is 8 MiB, far below the 400 MiB of the file, which leaves room for ordinary
  // allocations.
  EXPECT_LT(peak_rss_kib() - before, 8 * 1024);
}

// A file whose size the system reports as 0 while it reads much more (as files under /proc do,
// or a file that grows after its size was checked) is read no further than the limit and
// refused. Here: this process's own memory map, made long by many small mappings.
TEST_F(SettingsStore, AFileLongerThanItsReportedSizeIsReadOnlyUpToTheLimit) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t pages = 600;
  void* area = mmap(nullptr, pages * page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  // The kernel joins neighbouring mappings with equal protection. Alternating between readable and
  // no access keeps the 600 pages apart, and each mapping adds its own entry to smaps.
  for (std::size_t i = 0; i < pages; i += 2)  // every other page apart: one mapping each
    mprotect(static_cast<char*>(area) + i * page, page, PROT_NONE);
  fs::create_directories(fs::path(file).parent_path());
  fs::create_symlink("/proc/self/smaps", file);
  ASSERT_EQ(fs::file_size(file), 0u);
  std::ifstream in(file, std::ios::binary);
  // Read to the end of the stream, since the reported size of 0 says nothing. The check below
  // makes sure the text really exceeds the limit; otherwise the test would prove nothing.
  const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(whole.size(), platform::kSettingsFileLimit);

  EXPECT_EQ(platform::read_settings_value(kDesktop, "ScreenSaveActive"), std::nullopt);
  const std::optional<std::string> problem = platform::settings_store_problem();
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("larger than 64 KiB"), std::string::npos) << *problem;
  // The mappings must last until here: the kernel produces the smaps text when it is read, so
  // unmapping sooner would shorten what the store sees.
  munmap(area, pages * page);
}

// A named pipe in the file's place is refused at once; opening it must not wait for a writer.
TEST_F(SettingsStore, ANamedPipeIsRefusedWithoutWaiting) {
  fs::create_directories(fs::path(file).parent_path());
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  // No writer ever opens this pipe, so an ordinary blocking open would hang the test here.
  EXPECT_EQ(platform::read_settings_value(kDesktop, "ScreenSaveActive"), std::nullopt);
  const std::optional<std::string> problem = platform::settings_store_problem();
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("not a regular file"), std::string::npos) << *problem;
}

TEST_F(SettingsStore, FolderFallsBackToHomeConfigWhenXdgConfigHomeIsEmptyOrRelative) {
  const char* old_home = std::getenv("HOME");
  // Copied before the setenv below, which may invalidate the pointer from getenv.
  const std::string saved_home = old_home ? old_home : "";
  setenv("HOME", "/home/ada", 1);
  for (const char* xdg : {"", "relative/config"}) {
    setenv("XDG_CONFIG_HOME", xdg, 1);
    EXPECT_EQ(platform::settings_file_path(), "/home/ada/.config/lumora-kordan/settings.ini");
  }
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(platform::settings_file_path(), "/home/ada/.config/lumora-kordan/settings.ini");
  // With XDG_CONFIG_HOME unset and HOME empty there is no folder to fall back on, so there is no
  // path and no section opens.
  setenv("HOME", "", 1);
  EXPECT_EQ(platform::settings_file_path(), std::nullopt);
  EXPECT_FALSE(platform::open_settings_section(kDesktop));
  // Later tests in this process see the same environment. The checks above are all EXPECT, which
  // does not leave the test early, so this line is reached even when one fails.
  setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
