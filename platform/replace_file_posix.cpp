/*
 * Writes a temporary named after the process and renames it over the path only once every step has
 * succeeded.
 */
#include "platform/replace_file.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

bool replace_file(const std::string& path, std::string_view text) {
  const std::string temporary = path + ".new-" + std::to_string(getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Each call stands before `&& written`, so the file is closed even after an earlier failure.
  written = std::fflush(file) == 0 && written;
  written = fsync(fileno(file)) == 0 && written;
  written = std::fclose(file) == 0 && written;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
