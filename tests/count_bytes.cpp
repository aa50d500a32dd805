// count_bytes FILE HEX...: how often each byte string, given in hexadecimal digits, occurs in
// FILE (a core dump, say); one count a line, in the order given. Exit status 2 on bad use.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Appends one byte per digit pair, so "0aff" adds 0x0a and 0xff. Empty or odd-length text is
// refused before anything is added.
bool from_hex(const char* text, std::vector<unsigned char>& bytes) {
  const std::size_t length = std::strlen(text);
  if (length == 0 || length % 2 != 0) return false;
  for (std::size_t i = 0; i < length; i += 2) {
    unsigned value = 0;
    if (std::sscanf(text + i, "%2x", &value) != 1) return false;
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: count_bytes FILE HEX...\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  const char* data = nullptr;
  // mmap refuses a zero length, so an empty file keeps data null and every pattern counts 0.
  if (size > 0) {
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      std::perror("mmap");
      return 2;
    }
    data = static_cast<const char*>(mapped);
  }
  // Patterns are decoded one at a time, so a bad one ends the run after the counts of those before
  // it are printed.
  for (int i = 2; i < argc; ++i) {
    std::vector<unsigned char> pattern;
    if (!from_hex(argv[i], pattern)) {
      std::fprintf(stderr, "count_bytes: '%s' is not an even number of hexadecimal digits\n",
                   argv[i]);
      return 2;
    }
    std::size_t count = 0;
    const char* at = data;
    const char* end = data + size;
    // from_hex never accepts an empty pattern, so a match starts before end and the step past it
    // cannot overrun.
    while (at != nullptr && static_cast<std::size_t>(end - at) >= pattern.size()) {
      at = static_cast<const char*>(
          memmem(at, static_cast<std::size_t>(end - at), pattern.data(), pattern.size()));
      if (at == nullptr) break;
      ++count;
      // Moving on one byte, not a whole pattern, counts overlapping matches: aaaa occurs twice in
      // the bytes aa aa aa.
      ++at;
    }
    std::printf("%zu\n", count);
  }
  return 0;
}
