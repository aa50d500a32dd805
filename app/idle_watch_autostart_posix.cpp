#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/idle_watch.h"
#include "app/idle_watch_autostart.h"
#include "net/printable_text.h"
#include "platform/replace_file.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace {

namespace fs = std::filesystem;

std::string entry_path() { return autostart_folder() + "/" + std::string(kIdleWatchAutostartName); }

// Starts `program --idle-watch` detached from the dashboard: in a session of its own, and
// adopted by the system at once (the middle process ends), so it neither ends with the
// dashboard nor stays behind as a zombie. Between fork and exec only async-signal-safe calls.
bool start_watch_now(const std::string& program) {
  if (access(program.c_str(), X_OK) != 0) return false;
  std::string name = "lumora-kordan";
  std::string argument = kIdleWatchArgument;
  char* arguments[] = {name.data(), argument.data(), nullptr};
  const pid_t middle = fork();
  if (middle < 0) return false;
  if (middle == 0) {
    setsid();
    const pid_t watch = fork();
    if (watch == 0) {
      execv(program.c_str(), arguments);
      _exit(127);
    }
    _exit(watch < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string start_by_itself(const std::string& copy) {
  const std::string text = idle_watch_autostart_entry(copy);
  const std::string folder = autostart_folder();
  std::error_code error;
  fs::create_directories(folder, error);
  const std::string path = entry_path();
  if (error || !platform::replace_file(path, text))
    throw std::runtime_error("couldn't write the autostart entry " + path);
  // A watch that runs already (from an earlier install) reads the settings every second; a second
  // one would only say so and end.
  const std::string now =
      idle_watch_runs() ? "; the idle watch already runs and takes the new settings within "
                          "a second"
      : start_watch_now(copy)
          ? ", and started the watch now"
          : ", and could not start the watch now (it starts at your next login)";
  return "wrote the autostart entry " + path + ", which starts the idle watch (" + copy + " " +
         kIdleWatchArgument + ") when you log in" + now + ". To undo: press Remove, or delete " +
         path + " and " + copy + ".";
}

}  // namespace

std::string remove_screensaver(const std::vector<std::string>& copy_places) {
  std::string done;
  try {
    const std::string path = entry_path();
    std::error_code error;
    if (fs::remove(path, error))
      done = "deleted the autostart entry " + path;
    else if (error)
      done = "couldn't delete the autostart entry " + path + " (" + error.message() + ")";
    else
      done = "found no autostart entry " + path;
  } catch (const std::exception& error) {
    done = error.what();
  }

  std::optional<platform::SettingsSection> section =
      platform::open_settings_section(kDesktopSettingsSection);
  const bool switched_off = section &&
                            platform::set_settings_value(*section, "ScreenSaveActive", "0") &&
                            platform::close_settings_section(*section);
  const std::string settings = platform::settings_file_path().value_or("the settings file");
  done += switched_off ? "; switched the screensaver off in " + settings +
                             " (a running idle watch ends within a second)"
                       : "; couldn't switch the screensaver off in " + settings;

  // Every copy the installer made: the one the settings name, and any in the places it writes
  // to (an earlier install may have gone to the other). Only files of the copy's name, never
  // the running program itself.
  std::vector<std::string> copies;
  if (const std::optional<std::string> named =
          platform::read_settings_value(kDesktopSettingsSection, "SCRNSAVE.EXE"))
    copies.push_back(*named);
  copies.insert(copies.end(), copy_places.begin(), copy_places.end());
  const std::optional<std::string> self = platform::executable_path();
  std::vector<fs::path> seen;
  const std::size_t before = done.size();
  for (const std::string& copy : copies) {
    const fs::path path(copy);
    std::error_code error;
    if (!path.is_absolute() || path.filename() != std::string(kScreensaverFileName) ||
        !fs::is_regular_file(fs::symlink_status(path, error)) ||
        (self && fs::equivalent(path, *self, error)))
      continue;
    if (std::find(seen.begin(), seen.end(), path.lexically_normal()) != seen.end()) continue;
    seen.push_back(path.lexically_normal());
    if (fs::remove(path, error))
      done += "; deleted the copy " + printable_text(copy);
    else
      done += "; couldn't delete the copy " + printable_text(copy) + " (" + error.message() + ")";
  }
  if (done.size() == before) done += "; found no copy to delete";
  return "Removed: " + done + ".";
}

namespace {

bool absolute_variable(const char* name, std::string& value) {
  const char* text = std::getenv(name);
  if (text == nullptr || text[0] != '/') return false;
  value = text;
  return true;
}

}  // namespace

std::string autostart_folder() {
  std::string folder;
  if (absolute_variable("XDG_CONFIG_HOME", folder)) return folder + "/autostart";
  if (absolute_variable("HOME", folder)) return folder + "/.config/autostart";
  throw std::runtime_error(
      "no autostart folder: neither XDG_CONFIG_HOME nor HOME is an absolute path");
}

std::string idle_watch_autostart_entry(const std::string& program) {
  if (program.empty() || program[0] != '/')
    throw std::runtime_error("the program's path " + printable_text(program) + " is not absolute");
  // Exec's quoting: the argument in double quotes with ", `, $ and \ escaped by a backslash; then
  // the entry's string escape doubles every backslash once more; % is a field code unless
  // doubled.
  std::string quoted = "\"";
  for (const char c : program) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f)
      throw std::runtime_error("the program's path " + printable_text(program) +
                               " holds a control character");
    if (c == '"' || c == '`' || c == '$') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\\') {
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Lumora KORDAN idle watch\n"
         "Comment=Starts the Lumora KORDAN screensaver when the session is idle\n"
         "Exec=" +
         quoted + " " + kIdleWatchArgument +
         "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

void add_idle_watch_services(ScreensaverDesktop& desktop) {
  desktop.desktop_starts_screensaver = false;
  desktop.start_by_itself = start_by_itself;
  desktop.remove = [copies_of = desktop] {
    return remove_screensaver(screensaver_copy_places(copies_of));
  };
}
