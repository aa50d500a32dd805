#include "wallet/wallet_names.h"

#include <cstdlib>

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

constexpr std::string_view kFilePrefix = "wallet_";
constexpr std::string_view kFileSuffix = ".json";

struct DirClose {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Decodes one UTF-8 sequence at the front of `text` into `code_point` and removes it. False for
// anything that is not well-formed UTF-8 (stray or missing continuation bytes, overlong forms,
// surrogates, values above U+10FFFF).
bool take_code_point(std::string_view& text, char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    code_point = lead;
    text.remove_prefix(1);
    return true;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2, minimum = 0x80, code_point = lead & 0x1f;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, minimum = 0x800, code_point = lead & 0x0f;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, minimum = 0x10000, code_point = lead & 0x07;
  } else {
    return false;
  }
  if (text.size() < length) return false;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0) != 0x80) return false;
    code_point = (code_point << 6) | (next & 0x3f);
  }
  text.remove_prefix(length);
  return code_point >= minimum && code_point <= 0x10ffff &&
         !(code_point >= 0xd800 && code_point <= 0xdfff);
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

}  // namespace

std::string wallet_name_problem(std::string_view name) {
  if (name.size() > kMaxWalletNameBytes)
    return "Wallet names can be at most " + std::to_string(kMaxWalletNameBytes) + " bytes long.";
  if (name == "." || name == "..") return "A wallet can't be named '.' or '..'.";
  bool has_separator = false, has_control = false;
  for (std::string_view rest = name; !rest.empty();) {
    char32_t c;
    if (!take_code_point(rest, c)) return "Wallet names must be valid UTF-8 text.";
    has_separator = has_separator || c == '/' || c == '\\';
    has_control = has_control || is_control(c);
  }
  if (has_separator) return "Wallet names can't contain '/' or '\\'.";
  if (has_control) return "Wallet names can't contain control characters.";
  return {};
}

std::string wallet_file_path(std::string_view directory, std::string_view name) {
  if (std::string problem = wallet_name_problem(name); !problem.empty())
    throw std::runtime_error(problem);
  std::string path(directory);
  path.append("/").append(kFilePrefix).append(name).append(kFileSuffix);
  return path;
}

std::vector<std::string> list_wallet_names(const std::string& directory) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirClose> dir(opendir(directory.c_str()));
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view file = entry->d_name;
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
  for (const char* variable : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return std::string(value) + "/.kordanchain";
  }
  return "./.kordanchain";
}
