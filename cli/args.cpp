/*
 * Turns the words after the command into an Args and reads values back out of it. parse_args is
 * told only which names are flags, so an unknown name is stored like a known one and refusing it
 * is left to the commands. Numbers stay text until int_option checks them.
 */
#include "cli/args.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

std::optional<std::string> Args::option(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

long long Args::int_option(const std::string& name, long long fallback, long long min,
                           long long max) const {
  auto text = option(name);
  if (!text) return fallback;
  long long value = 0;
  // from_chars skips no blanks and takes no leading "+", and the end test refuses leftovers: "4x"
  // yields 4 but stops before the "x", so it throws.
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size() || value < min || value > max) {
    throw std::invalid_argument("--" + name + " needs a whole number from " + std::to_string(min) +
                                " to " + std::to_string(max) + ", not \"" + *text + "\"");
  }
  return value;
}

Args parse_args(const std::vector<std::string>& argv, const std::vector<std::string>& flags) {
  Args args;
  for (const std::string& word : argv) {
    args.help = args.help || word == "--help" || word == "-h";
    args.version = args.version || word == "--version";
  }
  if (args.help || args.version) return args;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    if (word.size() > 2 && word.rfind("--", 0) == 0) {
      std::string name = word.substr(2);
      if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
        // Built from a char: mingw-w64's GCC 12 warns falsely (-Wrestrict, sizes near 2^63) when
        // this short literal is assigned.
        args.options[name] = std::string(1, '1');
        continue;
      }
      if (i + 1 >= argv.size()) throw std::invalid_argument("--" + name + " needs a value");
      // The next word is taken even if it starts with "--", and a repeated option keeps its last
      // value.
      args.options[name] = argv[++i];
    } else {
      args.positional.push_back(word);
    }
  }
  return args;
}
