// The settings store as one text file under the XDG config folder (format: settings.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/replace_file.h"
#include "platform/settings.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool has_line_break_or_zero(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool valid_section_name(std::string_view name) {
  return !has_line_break_or_zero(name) && name.find(']') == std::string_view::npos;
}

bool valid_value_name(std::string_view name) {
  return !name.empty() && name[0] != '[' && name[0] != '#' && name[0] != ';' &&
         name.find('=') == std::string_view::npos && !has_line_break_or_zero(name);
}

// What one line of the file is.
struct ParsedLine {
  enum Kind { header, value_line, other } kind = other;
  std::string_view name;   // the section's (header) or the value's (value)
  std::string_view value;  // value lines only
};

ParsedLine parse_line(std::string_view line) {
  if (line.empty() || line[0] == '#' || line[0] == ';') return {};
  if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
    return {ParsedLine::header, line.substr(1, line.size() - 2), {}};
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos || equals == 0) return {};
  return {ParsedLine::value_line, line.substr(0, equals), line.substr(equals + 1)};
}

// What the file says, or why it cannot be used.
struct StoreText {
  std::vector<std::string> lines;  // without their line ends; none when there is no file yet
  std::string problem;             // empty when the lines are the file's
};

std::string file_problem(const std::string& path, const std::string& what) {
  return "the settings file " + path + " " + what;
}

std::string too_large(const std::string& path) {
  return file_problem(path, "is larger than " + std::to_string(kSettingsFileLimit / 1024) +
                                " KiB; it is not read, and the defaults apply");
}

// The size is checked before anything is read, and no more than the limit and one byte is ever
// read, so a file that grows in between (or one whose size the system does not know, as under
// /proc) is refused without reading it whole.
StoreText read_store(const std::string& path) {
  // Not blocking: a named pipe in the file's place must not hang the reader.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return {{}, file_problem(path, std::string("cannot be read (") + std::strerror(errno) + ")")};
  }
  struct stat status {};
  StoreText store;
  std::string text;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    store.problem = file_problem(path, "is not a regular file");
  } else if (static_cast<std::uintmax_t>(status.st_size) > kSettingsFileLimit) {
    store.problem = too_large(path);
  } else {
    text.resize(kSettingsFileLimit + 1);
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        store.problem =
            file_problem(path, std::string("cannot be read (") + std::strerror(errno) + ")");
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (store.problem.empty() && got > kSettingsFileLimit) store.problem = too_large(path);
    text.resize(got);
  }
  close(fd);
  if (!store.problem.empty()) return store;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    store.lines.push_back(std::move(line));
    start = end + 1;
  }
  return store;
}

// The file's lines; nothing when it exists but cannot be used (settings_store_problem says why).
std::optional<std::vector<std::string>> read_lines(const std::string& path) {
  StoreText store = read_store(path);
  if (!store.problem.empty()) return std::nullopt;
  return std::move(store.lines);
}

// Where the section's header is and where its lines end (one past the last).
struct SectionSpan {
  std::size_t header = 0;
  std::size_t end = 0;
};

std::optional<SectionSpan> find_section(const std::vector<std::string>& lines,
                                        std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine parsed = parse_line(lines[i]);
    if (parsed.kind != ParsedLine::header || !same_name(parsed.name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && parse_line(lines[end]).kind != ParsedLine::header) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

void store_value(std::vector<std::string>& lines, std::string_view section, std::string_view name,
                 std::string_view value) {
  std::optional<SectionSpan> span = find_section(lines, section);
  if (!span) {
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::string(name) + "=" + std::string(value));
    return;
  }
  std::size_t insert_at = span->header + 1;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    const ParsedLine parsed = parse_line(lines[i]);
    if (parsed.kind != ParsedLine::value_line) continue;
    if (same_name(parsed.name, name)) {
      lines[i] = std::string(parsed.name) + "=" + std::string(value);  // first spelling kept
      return;
    }
    insert_at = i + 1;  // after the section's last value, before trailing comments and blanks
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at),
               std::string(name) + "=" + std::string(value));
}

// The store is either the old one or the new one, never half of each (replace_file.h).
bool write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return replace_file(path, text);
}

}  // namespace

std::optional<std::string> settings_file_path() {
  std::string folder;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    folder = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folder = std::string(home) + "/.config";
  } else {
    return std::nullopt;
  }
  return folder + "/lumora-kordan/settings.ini";
}

std::optional<SettingsSection> open_settings_section(std::string_view section) {
  if (!valid_section_name(section)) return std::nullopt;
  const std::optional<std::string> path = settings_file_path();
  if (!path) return std::nullopt;
  std::error_code error;
  fs::create_directories(fs::path(*path).parent_path(), error);
  if (error) return std::nullopt;
  if (!read_lines(*path)) return std::nullopt;
  return SettingsSection{std::string(section), {}};
}

bool set_settings_value(SettingsSection& section, std::string_view name, std::string_view value) {
  if (!valid_value_name(name) || has_line_break_or_zero(value)) return false;
  section.values_to_store.emplace_back(std::string(name), std::string(value));
  return true;
}

bool close_settings_section(SettingsSection& section) {
  const std::optional<std::string> path = settings_file_path();
  if (!path) return false;
  // Read again: another program may have changed the store since the section was opened.
  std::optional<std::vector<std::string>> lines = read_lines(*path);
  if (!lines) return false;
  for (const auto& [name, value] : section.values_to_store) {
    store_value(*lines, section.name, name, value);
  }
  if (!write_lines(*path, *lines)) return false;
  section.values_to_store.clear();
  return true;
}

std::optional<std::string> read_settings_value(std::string_view section, std::string_view name) {
  const std::optional<std::string> path = settings_file_path();
  if (!path) return std::nullopt;
  const std::optional<std::vector<std::string>> lines = read_lines(*path);
  if (!lines) return std::nullopt;
  const std::optional<SectionSpan> span = find_section(*lines, section);
  if (!span) return std::nullopt;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    const ParsedLine parsed = parse_line((*lines)[i]);
    if (parsed.kind == ParsedLine::value_line && same_name(parsed.name, name)) {
      return std::string(parsed.value);
    }
  }
  return std::nullopt;
}

std::optional<std::string> settings_store_problem() {
  const std::optional<std::string> path = settings_file_path();
  if (!path) return "there is no settings folder (neither XDG_CONFIG_HOME nor HOME is set)";
  std::string problem = read_store(*path).problem;
  if (problem.empty()) return std::nullopt;
  return problem;
}

void announce_settings_change(std::string_view) {}

}  // namespace platform
