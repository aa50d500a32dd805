#include "cli/password.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "cli/secret_file.h"
#include "net/small_file.h"
#include "wallet/key_encryption.h"

void wipe(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
}

namespace {
const std::string kPasswordWhat = "wallet password";
}  // namespace

std::string secret_from_line(char* line, std::size_t length, std::size_t capacity,
                             const std::string& what) {
  const bool too_long = length > kMaxPasswordBytes;
  if (!too_long && length > 0 && line[length - 1] == '\r') --length;
  std::string secret = too_long ? std::string() : std::string(line, length);
  OPENSSL_cleanse(line, capacity);
  if (too_long && what == kPasswordWhat) {
    throw std::runtime_error("Use a password of at most " + std::to_string(kMaxPasswordBytes) +
                             " bytes.");
  }
  if (too_long) {
    throw std::runtime_error("The " + what + " is longer than " +
                             std::to_string(kMaxPasswordBytes) + " bytes.");
  }
  return secret;
}

std::string password_from_line(char* line, std::size_t length, std::size_t capacity) {
  return secret_from_line(line, length, capacity, kPasswordWhat);
}

std::string read_password_from_terminal(const std::string& prompt) {
  return read_secret_from_terminal(prompt, kPasswordWhat,
                                   std::string("--password-file FILE or ") + kPasswordVariable);
}

std::string read_secret_file(const std::string& what, const std::string& path) {
  std::string content;
  try {
    content = read_small_file(path, kMaxPasswordFileBytes);
  } catch (const std::system_error& error) {
    throw std::runtime_error("cannot read " + what + " " + path + ": " + error.code().message());
  } catch (const UnsuitableFileError& error) {
    throw std::runtime_error("cannot use " + what + " " + path + ": it " + error.problem);
  }
  if (std::string problem = secret_file_problem(what, path); !problem.empty()) {
    wipe(content);
    throw std::invalid_argument(problem);
  }
  return content;
}

std::string read_password_file(const std::string& path) {
  std::string content = read_secret_file("the password file", path);
  WipedAtExit wiped{content};
  std::size_t end = content.find('\n');
  if (end == std::string::npos) end = content.size();
  return password_from_line(content.data(), end, content.size());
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
