#pragma once
// Reading a small file that someone else may have put in our way: a wallet, a password file, a
// file of extra trust roots. A name can hold a FIFO (opening it would wait for a writer
// forever), a device (endless bytes) or a file of gigabytes; none of these is what we meant.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

inline constexpr std::size_t kMaxWalletFileBytes = 64 * 1024;
inline constexpr std::size_t kMaxPasswordFileBytes = 64 * 1024;
inline constexpr std::size_t kMaxTrustRootFileBytes = 4 * 1024 * 1024;

enum class LinkRule { follow, refuse };

// A file that is there but is not what we read: what() is "<path> <problem>".
struct UnsuitableFileError : std::runtime_error {
  UnsuitableFileError(const std::string& path, std::string what_is_wrong)
      : std::runtime_error(path + " " + what_is_wrong), problem(std::move(what_is_wrong)) {}
  std::string problem;  // "is not a regular file", "is larger than <n> bytes", ...
};

// The whole content of the regular file at `path`. Opening never blocks, whatever the name
// holds. With LinkRule::refuse a symbolic link as the last part of the path is refused.
// Throws std::system_error with the system's error when the file cannot be opened or read (so
// a missing file compares equal to std::errc::no_such_file_or_directory), and
// UnsuitableFileError "<path> is not a regular file", "<path> is a symbolic link, not a regular
// file" or "<path> is larger than <n> bytes".
std::string read_small_file(const std::string& path, std::size_t max_bytes,
                            LinkRule links = LinkRule::follow);
