// Command-line arguments of kordan-cli: positionals and --name value options.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // "--threads 4" -> {"threads", "4"}
  bool help = false;                           // --help or -h anywhere
  bool version = false;                        // --version anywhere

  std::optional<std::string> option(const std::string& name) const;
  // Reads an integer option in [min, max]; absent gives fallback. Throws with a message for the
  // user.
  long long int_option(const std::string& name, long long fallback, long long min,
                       long long max) const;
};

// Splits argv (without the program name and the command) into positionals and options.
// Options take exactly one value; a name listed in `flags` takes none and is stored as "1".
// --help, -h and --version are never values, wherever they stand: they set `help` or `version`,
// and the rest of the line is not checked, so that asking for help never fails.
// Throws std::invalid_argument naming the offending option.
Args parse_args(const std::vector<std::string>& argv, const std::vector<std::string>& flags = {});
