#include "cli/password.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

std::string read_password_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the password file " + path);
  std::string line;
  std::getline(in, line);
  if (in.bad()) throw std::runtime_error("cannot read the password file " + path);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string wallet_password(const Args& args, const std::string& prompt) {
  if (args.option("password")) {
    throw std::invalid_argument(
        std::string("--password is not accepted: other users can read command lines. Use "
                    "--password-file FILE, the variable ") +
        kPasswordVariable + " or type it when asked");
  }
  if (auto file = args.option("password-file")) return read_password_file(*file);
  if (const char* value = std::getenv(kPasswordVariable)) return value;
  return read_password_from_terminal(prompt);
}
