// The names and messages of private-file changes that are the same on every system.
#include <algorithm>
#include <string>

#include "wallet/private_file.h"

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
// The 16 digits are the width of the eight random bytes that writers put in the name as hex.
constexpr std::size_t kTemporarySuffixDigits = 16;

bool is_lower_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string change_lock_name(std::string_view file_name) {
  std::string name = ".";
  name.append(file_name).append(".lock");
  return name;
}

bool temporary_file_name_of(std::string_view entry, std::string_view file_name) {
  // For `file_name` "a.json" the prefix is 1 + 6 + 5 = 12, so a match is exactly 28 characters
  // long.
  const std::size_t prefix = 1 + file_name.size() + kTemporaryMark.size();
  // The length test must stay first: it makes `front()` and the `substr` offsets below valid, even
  // for an empty `entry`.
  if (entry.size() != prefix + kTemporarySuffixDigits || entry.front() != '.' ||
      entry.substr(1, file_name.size()) != file_name ||
      entry.substr(1 + file_name.size(), kTemporaryMark.size()) != kTemporaryMark)
    return false;
  const std::string_view suffix = entry.substr(prefix);
  return std::all_of(suffix.begin(), suffix.end(), is_lower_hex_digit);
}

std::string change_failure_reason(const std::system_error& error) {
  if (error.code() == std::errc::device_or_resource_busy)
    return "another program is changing it; try again";
  return error.code().message();
}
