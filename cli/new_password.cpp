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

namespace {

// A password and, when it was typed, the same again; checked against the rules for new ones.
std::string checked_new_password(bool typed, std::string password) {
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

}  // namespace

std::string read_new_password(const Args& args, const std::string& prompt) {
  const bool typed = !args.option("password-file") && std::getenv(kPasswordVariable) == nullptr;
  return checked_new_password(typed, wallet_password(args, prompt));
}

std::string read_changed_password(const Args& args, const std::string& prompt) {
  if (auto file = args.option("new-password-file"))
    return checked_new_password(false, read_password_file(*file));
  if (const char* value = std::getenv(kNewPasswordVariable))
    return checked_new_password(false, value);
  return checked_new_password(true, read_password_from_terminal(prompt));
}
