/*
 * Turns a wallet name into a file path and file names back into wallet names. Building a path
 * first runs the name through the checks, so a refused name throws before it reaches the file
 * system. Listing runs no such checks, so a listed name can still be refused when its path is
 * built.
 */
#include "wallet/wallet_names.h"

#include <cstdlib>

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "net/printable_text.h"

namespace {

constexpr std::string_view kFilePrefix = "wallet_";
constexpr std::string_view kFileSuffix = ".json";

struct DirClose {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::string wallet_name_problem(std::string_view name) {
  if (name.size() > kMaxWalletNameBytes)
    return "Wallet names can be at most " + std::to_string(kMaxWalletNameBytes) + " bytes long.";
  if (name == "." || name == "..") return "A wallet can't be named '.' or '..'.";
  bool has_separator = false, has_control = false;
  // Separators and control characters are only noted until the whole name is decoded, so a bad
  // byte after a slash still gives the UTF-8 message. A zero length must return, since removing no
  // bytes would loop forever.
  for (std::string_view rest = name; !rest.empty();) {
    char32_t c = 0;
    const std::size_t length = utf8_sequence_at(rest, c);
    if (length == 0) return "Wallet names must be valid UTF-8 text.";
    rest.remove_prefix(length);
    has_separator = has_separator || c == '/' || c == '\\';
    has_control = has_control || is_control_character(c);
  }
  if (has_separator) return "Wallet names can't contain '/' or '\\'.";
  if (has_control) return "Wallet names can't contain control characters.";
  return {};
}

std::string joined_path(std::string_view directory, std::string_view file, char separator) {
  std::string path(directory);
  // Replacement keeps the length and exactly one separator follows, which wallet.cpp relies on
  // when it cuts the file name out at folder.size() + 1.
  if (separator == '\\') std::replace(path.begin(), path.end(), '/', '\\');
  path.append(1, separator).append(file);
  return path;
}

std::string wallet_file_path(std::string_view directory, std::string_view name) {
  if (std::string problem = wallet_name_problem(name); !problem.empty())
    throw std::runtime_error(problem);
  std::string file(kFilePrefix);
  file.append(name).append(kFileSuffix);
  return joined_path(directory, file, kPathSeparator);
}

std::vector<std::string> list_wallet_names(const std::string& directory) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirClose> dir(opendir(directory.c_str()));
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    // This view points into the entry, which the next readdir may overwrite, so the name is copied
    // out.
    const std::string_view file = entry->d_name;
    // The size test keeps the subtraction below from wrapping: wallet_a.json has 13 bytes, so 13 -
    // 7 - 5 leaves the one byte "a".
    if (file.size() >= kFilePrefix.size() + kFileSuffix.size() && file.starts_with(kFilePrefix) &&
        file.ends_with(kFileSuffix))
      names.emplace_back(
          file.substr(kFilePrefix.size(), file.size() - kFilePrefix.size() - kFileSuffix.size()));
  }
  // std::string compares bytes as unsigned values, as memcmp does.
  std::sort(names.begin(), names.end());
  return names;
}

std::string default_wallet_dir() {
#ifdef _WIN32
  const char* const homes[] = {"USERPROFILE", "HOME"};
#else
  const char* const homes[] = {"HOME", "USERPROFILE"};
#endif
  for (const char* variable : homes) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0')
      return joined_path(value, ".kordanchain", kPathSeparator);
  }
  return joined_path(".", ".kordanchain", kPathSeparator);
}
