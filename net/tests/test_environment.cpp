/*
 * Gives a test scoped changes: constructors alter the process or the disk and destructors undo it,
 * so an early return from a failed assertion still cleans up. The trust roots and the environment
 * belong to the whole process, so code running at the same time sees the change too.
 */
#include "net/tests/test_environment.h"

#include "net/trust_roots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace test_tls {

ScopedTestRoots::ScopedTestRoots(std::string pem) {
  trust_roots::replace_for_testing(std::move(pem));
}

// Goes back to the compiled-in roots, not to those of an outer ScopedTestRoots, so two lifetimes
// must not overlap.
ScopedTestRoots::~ScopedTestRoots() { trust_roots::restore_embedded(); }

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string variable,
                                                     std::optional<std::string> value)
    : name(std::move(variable)) {
  // Copied before the change, which may overwrite getenv's storage. A variable that was unset
  // leaves `previous` without a value and is unset again later; an empty value is restored as
  // empty.
  if (const char* old = std::getenv(name.c_str())) previous = old;
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  if (previous) {
    ::setenv(name.c_str(), previous->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

TemporaryFile::TemporaryFile(const std::string& file_name, const std::string& contents) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kordan-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp replaces the six X's in place, hence the writable, NUL-terminated copy.
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder = buffer.data();
  path = folder + "/" + file_name;
  std::ofstream out(path, std::ios::binary);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path);
}

TemporaryFile::~TemporaryFile() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

FifoInTheWay::FifoInTheWay(std::string fifo_path) : path(std::move(fifo_path)) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path);
  writer = std::thread([this] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < until) {
      // Succeeds only while a reader has the FIFO open (ENXIO otherwise), so never blocks.
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

FifoInTheWay::~FifoInTheWay() {
  // Ends the loop after about one 20 ms sleep instead of the full five seconds. The thread uses
  // `path` and `done`, so it is joined before the members go.
  done = true;
  writer.join();
  ::unlink(path.c_str());
}

}  // namespace test_tls
