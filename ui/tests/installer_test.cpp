// The screensaver installer on real files: the copy next to the executable, the fallback folder,
// the values it stores, and every failure text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "ui/screensaver_installer.h"

namespace {

namespace fs = std::filesystem;

struct Desktop {
  fs::path root;
  fs::path executable;
  std::optional<std::string> data_folder;
  SettingsWrite write_result = SettingsWrite::written;
  std::map<std::string, std::string> stored;
  // Writes, announcements and starts go into this one list, so a test can check their order.
  std::vector<std::string> calls;

  Desktop() {
    char pattern[] = "/tmp/kordan_installer_test_XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directory(root / "bin");
    executable = root / "bin" / "lumora-kordan";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before an installer copies it.
    std::ofstream(executable) << "the program";
    // Only named, not created. Whether the folder exists afterwards tells a test if the fallback
    // was used.
    data_folder = (root / "data").string();
  }
  ~Desktop() { fs::remove_all(root); }

  ScreensaverDesktop services() {
    return ScreensaverDesktop{
        .executable_path = [this]() -> std::optional<std::string> { return executable.string(); },
        .local_app_data_folder = [this] { return data_folder; },
        .write_settings =
            [this](std::string_view section,
                   const std::vector<std::pair<std::string, std::string>>& values) {
              calls.push_back("write " + std::string(section));
              // When the settings cannot be opened nothing is stored. For value_failed the values
              // do arrive here and only the reported result differs.
              if (write_result != SettingsWrite::not_opened)
                for (const auto& [name, value] : values) stored[name] = value;
              return write_result;
            },
        .announce_settings_change =
            [this](std::string_view section) {
              calls.push_back("announce " + std::string(section));
            },
    };
  }
};

// Gives the non-throwing form of read_symlink an error object inside a loop condition. On an error
// that call returns an empty path, which simply counts as "not there yet".
std::error_code& ignored_error() {
  static std::error_code error;
  return error;
}

// A file that cannot be opened reads as an empty string, so the comparison in the test fails
// instead of throwing.
std::string content_of(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ScreensaverInstaller, CopiesNextToTheExecutableAndStoresTheThreeValues) {
  Desktop desktop;
  // Already there under the copy's name, so the install has to overwrite it.
  std::ofstream(desktop.root / "bin" / "LumoraKordanMiner.scr") << "an older copy";
  const std::string message = install_screensaver(desktop.services(), 10);
  EXPECT_EQ(message, "Set. Shows the idle waterfall after 10 min of inactivity.");
  const fs::path copy = desktop.root / "bin" / "LumoraKordanMiner.scr";
  EXPECT_EQ(content_of(copy), "the program");  // replaced
  EXPECT_EQ(desktop.stored["SCRNSAVE.EXE"], copy.string());
  EXPECT_EQ(desktop.stored["ScreenSaveActive"], "1");
  // The setting is in seconds: 10 min × 60 = 600.
  EXPECT_EQ(desktop.stored["ScreenSaveTimeOut"], "600");
  // The whole list is compared, so this also proves one write and one announcement, in that order.
  EXPECT_EQ(desktop.calls, (std::vector<std::string>{"write Control Panel\\Desktop",
                                                     "announce Control Panel\\Desktop"}));
  EXPECT_FALSE(fs::exists(desktop.root / "data"));
}

// The panel speaks of minutes and the setting of seconds. The pairs run from one minute to a whole
// day, 1440 × 60 = 86400.
TEST(ScreensaverInstaller, IdleMinutesBecomeSecondsAndTheMessageRepeatsTheMinutes) {
  for (const auto& [minutes, seconds] :
       std::vector<std::pair<int, std::string>>{{1, "60"}, {10, "600"}, {1440, "86400"}}) {
    // A new desktop for each pair, so that no stored value is left from the pair before.
    Desktop desktop;
    EXPECT_EQ(
        install_screensaver(desktop.services(), minutes),
        "Set. Shows the idle waterfall after " + std::to_string(minutes) + " min of inactivity.");
    EXPECT_EQ(desktop.stored["ScreenSaveTimeOut"], seconds);
  }
  // Zero and negative minutes are raised to one minute, so the timeout never comes out as 0 or
  // below.
  EXPECT_EQ(screensaver_timeout_text(0), "60");
  EXPECT_EQ(screensaver_timeout_text(-5), "60");
}

// Root may write into any folder, so the place next to the executable is made unusable by a
// folder that already holds the copy's name.
TEST(ScreensaverInstaller, FallsBackToTheDataFolderWhenTheCopyCannotGoNextToTheExecutable) {
  Desktop desktop;
  fs::create_directory(desktop.root / "bin" / "LumoraKordanMiner.scr");
  EXPECT_EQ(install_screensaver(desktop.services(), 5),
            "Set. Shows the idle waterfall after 5 min of inactivity.");
  // In the data folder the copy gets a folder of its own name, while beside the executable it lies
  // directly in the program's folder.
  const fs::path copy = desktop.root / "data" / "LumoraKordanMiner" / "LumoraKordanMiner.scr";
  EXPECT_EQ(content_of(copy), "the program");  // the folder was created
  EXPECT_EQ(desktop.stored["SCRNSAVE.EXE"], copy.string());

  // An existing fallback folder is fine, and its copy is replaced.
  std::ofstream(copy) << "old";
  EXPECT_EQ(install_screensaver(desktop.services(), 5).rfind("Set.", 0), 0u);
  EXPECT_EQ(content_of(copy), "the program");
}

// The idle watch runs from the copy; a second install replaces that running file in place (the
// system refuses to write into it) instead of going to the fallback folder, and says so.
TEST(ScreensaverInstaller, ReplacesACopyThatIsRunning) {
  Desktop desktop;
  const fs::path copy = desktop.root / "bin" / "LumoraKordanMiner.scr";
  // A real program is needed, since the test has to run it. copy_file carries the permissions
  // over, so the copy is executable.
  fs::copy_file("/bin/sleep", copy);
  // The child becomes the copy. If exec fails it must leave through _exit, because returning would
  // run the rest of the tests a second time in the child.
  const pid_t running = fork();
  if (running == 0) {
    execl(copy.c_str(), "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The loop that follows looks every 10 ms, at most 500 times, whether /proc names the copy as
  // the child's program, so it gives up after about 5 s.
  ASSERT_GT(running, 0);
  // Running once the kernel maps it: until then writing into it would still succeed.
  for (int i = 0; i < 500 && fs::read_symlink("/proc/" + std::to_string(running) + "/exe",
                                              ignored_error()) != copy;
       ++i)
    usleep(10000);
  // Linux refuses to open the file of a running program for writing. If this succeeded, the
  // install below would meet an ordinary file and prove nothing about a running one.
  std::ofstream attempt(copy, std::ios::binary | std::ios::trunc);
  EXPECT_FALSE(attempt.is_open());  // what a plain copy runs into

  ScreensaverDesktop services = desktop.services();
  // With this off the message also tells what was done to the copy and carries the text that
  // start_by_itself returns.
  services.desktop_starts_screensaver = false;
  services.start_by_itself = [](const std::string&) { return std::string("started."); };
  EXPECT_EQ(install_screensaver(services, 10),
            "Set. Replaced the copy " + copy.string() +
                "; started. Shows the idle waterfall after 10 min of inactivity.");
  EXPECT_EQ(content_of(copy), "the program");
  EXPECT_TRUE(fs::is_regular_file(copy));
  // The new file takes the mode of the program it was copied from, so it can be started in turn.
  EXPECT_EQ(fs::status(copy).permissions(), fs::status(desktop.executable).permissions());
  EXPECT_FALSE(fs::exists(desktop.root / "data"));
  EXPECT_EQ(desktop.stored["SCRNSAVE.EXE"], copy.string());
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(desktop.root / "bin"), fs::directory_iterator()),
            2);
  // The child has to live until here so that the replacement meets a running file. waitpid then
  // collects it, so no zombie process is left.
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);

  // A copy that has to go to the fallback folder says so.
  fs::remove(copy);
  // A folder under the copy's name blocks the place beside the program and forces the fallback.
  fs::create_directory(copy);
  EXPECT_EQ(install_screensaver(services, 10),
            "Set. Copied the program to " +
                (desktop.root / "data" / "LumoraKordanMiner" / "LumoraKordanMiner.scr").string() +
                " (it could not go next to the program); started. Shows the idle waterfall after "
                "10 min of inactivity.");
}

// Both places the installer may write to, in the order it tries them.
TEST(ScreensaverInstaller, NamesThePlacesItMayCopyTo) {
  // Looks at the paths alone; nothing is installed, and neither copy exists when they are listed.
  Desktop desktop;
  const ScreensaverDesktop services = desktop.services();
  EXPECT_EQ(screensaver_copy_places(services),
            (std::vector<std::string>{
                (desktop.root / "bin" / "LumoraKordanMiner.scr").string(),
                (desktop.root / "data" / "LumoraKordanMiner" / "LumoraKordanMiner.scr").string()}));
  // Without a per-user data folder there is no fallback, and only the place beside the program is
  // left.
  desktop.data_folder.reset();
  EXPECT_EQ(screensaver_copy_places(desktop.services()).size(), 1u);
}

// Each block builds its own desktop, because a failed install may leave a copy or settings behind.
// The texts expected here are the Windows ones.
TEST(ScreensaverInstaller, SaysWhyItFailed) {
  {
    Desktop desktop;
    auto services = desktop.services();
    services.executable_path = [] { return std::optional<std::string>(); };
    EXPECT_EQ(install_screensaver(services, 10), "Failed: couldn't determine this .exe's own path");
  }
  {
    Desktop desktop;
    fs::create_directory(desktop.root / "bin" / "LumoraKordanMiner.scr");
    // With the folder above blocking the first place, this takes away the second.
    desktop.data_folder.reset();
    EXPECT_EQ(install_screensaver(desktop.services(), 10),
              "Failed: couldn't write a .scr copy next to the .exe and LOCALAPPDATA isn't set");
    // The copy comes before the settings: without one, nothing is written or announced, so no
    // setting can name a missing file.
    EXPECT_TRUE(desktop.calls.empty());
  }
  {
    Desktop desktop;
    fs::create_directory(desktop.root / "bin" / "LumoraKordanMiner.scr");
    // A plain file under the data folder's name keeps the fallback folder from being created,
    // whatever rights the test runs with.
    std::ofstream(desktop.root / "data") << "a file where the folder should be";
    EXPECT_EQ(install_screensaver(desktop.services(), 10),
              "Failed: couldn't copy the .exe to a .scr file (tried next to the .exe and " +
                  (desktop.root / "data" / "LumoraKordanMiner").string() + ")");
  }
  {
    Desktop desktop;
    desktop.write_result = SettingsWrite::not_opened;
    EXPECT_EQ(install_screensaver(desktop.services(), 10),
              "Failed: couldn't open HKCU\\Control Panel\\Desktop");
    EXPECT_TRUE(fs::exists(desktop.root / "bin" / "LumoraKordanMiner.scr"));  // not rolled back
  }
  {
    Desktop desktop;
    desktop.write_result = SettingsWrite::value_failed;
    EXPECT_EQ(install_screensaver(desktop.services(), 10),
              "Failed: one or more registry values failed to write");
    EXPECT_EQ(desktop.calls.back(), "announce Control Panel\\Desktop");  // announced all the same
  }
}

// Where the desktop does not start the screensaver itself (Linux) no text speaks of the .exe or
// the registry, the copy is made to start by itself, and a failure to do that is reported.
TEST(ScreensaverInstaller, OnADesktopThatDoesNotStartItTheProgramIsMadeToStartByItself) {
  // Starts from the common services and switches them to the desktop that needs a start of its
  // own. The function holds a reference to `desktop`, so that must outlive the result.
  const auto linux_services = [](Desktop& desktop) {
    ScreensaverDesktop services = desktop.services();
    services.desktop_starts_screensaver = false;
    services.start_by_itself = [&desktop](const std::string& copy) {
      // Goes into the same list as the settings calls, which is how the test sees that the start
      // comes last.
      desktop.calls.push_back("start " + copy);
      return std::string("wrote the entry.");
    };
    return services;
  };
  {
    Desktop desktop;
    const ScreensaverDesktop services = linux_services(desktop);
    EXPECT_EQ(install_button_text(services), "Set as screensaver");
    const std::string copy = (desktop.root / "bin" / "LumoraKordanMiner.scr").string();
    EXPECT_EQ(install_screensaver(services, 10),
              "Set. Copied the program to " + copy +
                  "; wrote the entry. Shows the idle waterfall after 10 min of inactivity.");
    EXPECT_EQ(desktop.calls.back(), "start " + copy);  // after the values are stored
    EXPECT_EQ(desktop.stored["ScreenSaveActive"], "1");
    // For the panel's one line: the same in two parts.
    std::string details = "left over";
    // Given a place for the details, the install returns the short message and puts the rest
    // there, replacing what was in it. It says "Replaced" because the first install above already
    // left a copy.
    EXPECT_EQ(install_screensaver(services, 10, &details),
              "Set. Shows the idle waterfall after 10 min of inactivity.");
    EXPECT_EQ(details, "Replaced the copy " + copy + "; wrote the entry.");
    ScreensaverDesktop failing = services;
    // An exception from the start does not leave install_screensaver; its text becomes the message
    // after "Failed: ".
    failing.start_by_itself = [](const std::string&) -> std::string {
      throw std::runtime_error("couldn't write the autostart entry /x");
    };
    EXPECT_EQ(install_screensaver(failing, 10, &details),
              "Failed: couldn't write the autostart entry /x");
    // Emptied on failure, or the panel would show the last success beside the error.
    EXPECT_EQ(details, "");
  }
  {
    Desktop desktop;
    ScreensaverDesktop services = linux_services(desktop);
    // The same failure on a first install and without a place for details gives the same message.
    services.start_by_itself = [](const std::string&) -> std::string {
      throw std::runtime_error("couldn't write the autostart entry /x");
    };
    EXPECT_EQ(install_screensaver(services, 10), "Failed: couldn't write the autostart entry /x");
  }
  // Each entry pairs a change to the desktop or its services with the text it must lead to. The
  // functions capture nothing, so they convert to the plain function pointers of the type.
  const std::vector<std::pair<void (*)(Desktop&, ScreensaverDesktop&), std::string>> failures = {
      {[](Desktop&, ScreensaverDesktop& s) {
         s.executable_path = [] { return std::optional<std::string>(); };
       },
       "Failed: couldn't determine this program's own path"},
      {[](Desktop& d, ScreensaverDesktop& s) {
         fs::create_directory(d.root / "bin" / "LumoraKordanMiner.scr");
         s.local_app_data_folder = [] { return std::optional<std::string>(); };
       },
       "Failed: couldn't write a .scr copy next to the program and there is no per-user data "
       "folder (XDG_DATA_HOME or HOME)"},
      {[](Desktop& d, ScreensaverDesktop&) { d.write_result = SettingsWrite::not_opened; },
       "Failed: couldn't open the settings file"},
      {[](Desktop& d, ScreensaverDesktop&) { d.write_result = SettingsWrite::value_failed; },
       "Failed: one or more settings failed to write"},
  };
  for (const auto& [arrange, expected] : failures) {
    Desktop desktop;
    ScreensaverDesktop services = linux_services(desktop);
    arrange(desktop, services);
    services.desktop_starts_screensaver = false;
    EXPECT_EQ(install_screensaver(services, 10), expected);
    // The expected text was just found equal to the real one, so this checks what the user reads.
    EXPECT_EQ(expected.find(".exe"), std::string::npos);
  }
}

// services() leaves desktop_starts_screensaver at its default, and with it the wording is the
// Windows one.
TEST(ScreensaverInstaller, KeepsItsWindowsButtonText) {
  Desktop desktop;
  EXPECT_EQ(install_button_text(desktop.services()), "Set as Windows screensaver");
}

}  // namespace
