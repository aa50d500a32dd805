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

std::string password_from_line(char* line, std::size_t length, std::size_t capacity) {
  const bool too_long = length > kMaxPasswordBytes;
  if (!too_long && length > 0 && line[length - 1] == '\r') --length;
  std::string password = too_long ? std::string() : std::string(line, length);
  OPENSSL_cleanse(line, capacity);
  if (too_long) {
    throw std::runtime_error("Use a password of at most " + std::to_string(kMaxPasswordBytes) +
                             " bytes.");
  }
  return password;
}

std::string read_password_file(const std::string& path) {
  std::string content;
  WipedAtExit wiped{content};
  try {
    content = read_small_file(path, kMaxPasswordFileBytes);
  } catch (const std::system_error& error) {
    throw std::runtime_error("cannot read the password file " + path + ": " +
                             error.code().message());
  } catch (const UnsuitableFileError& error) {
    throw std::runtime_error("cannot use the password file " + path + ": it " + error.problem);
  }
  if (std::string problem = secret_file_problem("the password file", path); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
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
