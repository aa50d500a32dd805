/*
 * Reads a whole regular file into memory under a byte limit. The name is opened once, without
 * waiting, and type and size are checked on that descriptor. Reading then counts the bytes again
 * as they arrive, and the descriptor is closed on return and on a throw alike.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "net/small_file.h"

namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void fail(const std::string& path) {
  // errno must still be the failed call's, so nothing that could change it may run in between.
  throw std::system_error(errno, std::generic_category(), path);
}

}  // namespace

std::string read_small_file(const std::string& path, std::size_t max_bytes, LinkRule links) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (links == LinkRule::refuse) flags |= O_NOFOLLOW;
  Descriptor file{::open(path.c_str(), flags)};
  if (file.fd < 0) {
    if (errno == ELOOP && links == LinkRule::refuse)
      throw UnsuitableFileError(path, "is a symbolic link, not a regular file");
    fail(path);
  }
  struct stat info {};
  // Asks about the open file rather than the path, so swapping the name afterwards changes
  // nothing.
  if (::fstat(file.fd, &info) != 0) fail(path);
  if (!S_ISREG(info.st_mode)) throw UnsuitableFileError(path, "is not a regular file");
  const auto too_large = [&] {
    return UnsuitableFileError(path, "is larger than " + std::to_string(max_bytes) + " bytes");
  };
  if (static_cast<std::size_t>(info.st_size) > max_bytes) throw too_large();

  std::string content;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
    if (got < 0) {
      // A signal interrupted the read before any data came, so trying again loses nothing.
      if (errno == EINTR) continue;
      fail(path);
    }
    if (got == 0) break;
    // The size can change under us; the cap holds for what is read.
    if (content.size() + static_cast<std::size_t>(got) > max_bytes) throw too_large();
    content.append(chunk, static_cast<std::size_t>(got));
  }
  return content;
}
