#include "cli/new_password.h"

#include <cstdlib>
#include <stdexcept>

#include "cli/password.h"

std::string new_password_problem(std::string_view password, std::string_view confirmation) {
  if (password != confirmation) return "Passwords don't match.";
  if (password.size() < kMinimumPasswordBytes) {
    return "Use a password with at least " + std::to_string(kMinimumPasswordBytes) + " characters.";
  }
  return "";
}

std::string read_new_password(const Args& args, const std::string& prompt) {
  const bool typed = !args.option("password-file") && std::getenv(kPasswordVariable) == nullptr;
  std::string password = wallet_password(args, prompt);
  WipedAtExit wiped_unless_returned{password};
  std::string confirmation =
      typed ? read_password_from_terminal("Type the same password again: ") : password;
  WipedAtExit wiped_confirmation{confirmation};
  if (std::string problem = new_password_problem(password, confirmation); !problem.empty()) {
    throw std::runtime_error(problem);
  }
  std::string result = password;  // the caller wipes this one
  return result;
}
