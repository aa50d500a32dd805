#include "cli/wallet_dir.h"

#include <cstdlib>

std::string default_wallet_dir() {
  std::string base = ".";
  for (const char* variable : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      base = value;
      break;
    }
  }
  return base + "/.kordanchain";
}
