// Where things live on a Linux desktop.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/system.h"

namespace platform {

std::optional<std::string> executable_path() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);  // possibly cut off: try again with more room
  }
}

char path_separator() { return '/'; }

std::optional<std::string> local_app_data_folder() {
  // LOCALAPPDATA wins when it is set at all, as it does on the desktop it comes from.
  if (const char* local = std::getenv("LOCALAPPDATA")) return std::string(local);
  // The XDG rules: an empty or relative XDG_DATA_HOME is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::string(home) + "/.local/share";
  }
  return std::nullopt;
}

}  // namespace platform
