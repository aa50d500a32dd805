/*
 * Loads and saves one JSON document as a whole file. Reading separates a missing file, which gives
 * an empty optional, from one that is there but unusable, which throws. Saving runs in a fixed
 * order: write a sibling file, sync it, rename it over the target, sync the folder. Syncing before
 * the rename matters, since otherwise a crash could leave the final name on incomplete data.
 */
#include "devnet/state_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

std::optional<nlohmann::json> read_state_file(const std::string& path) {
  if (!fs::exists(path)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  std::stringstream text;
  text << file.rdbuf();
  try {
    return nlohmann::json::parse(text.str());
  } catch (const nlohmann::json::parse_error& e) {
    throw std::runtime_error(std::string("it is not valid JSON (") + e.what() + ")");
  }
}

void write_state_file(const std::string& path, const nlohmann::json& state) {
  std::string text = state.dump(1) + "\n";
  std::string temporary = path + ".new";
  // The message is built before unlink runs, because unlink may overwrite the errno of the step
  // that failed. After the rename the temporary name is gone and the unlink finds nothing.
  auto fail = [&](const char* step) {
    std::string message = std::string("cannot save the chain to ") + path + " (" + step +
                          "): " + std::strerror(errno);
    ::unlink(temporary.c_str());
    throw std::runtime_error(message);
  };
  // O_TRUNC lets a leftover .new file from an interrupted save be reused.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("create");
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the text, so the loop continues from the offset reached. Zero
    // counts as failure, or the loop could spin without progress.
    if (n <= 0) {
      ::close(fd);
      fail("write");
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    fail("sync");
  }
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("rename");
  // The rename itself must reach the disk too, or a crash could bring back the old chain.
  int dir = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) fail("open its folder");
  if (::fsync(dir) != 0) {
    // close may change errno, and fail reads it for the message.
    int error = errno;
    ::close(dir);
    errno = error;
    fail("sync its folder");
  }
  ::close(dir);
}
