// Where kordan-cli finds wallet files.
#pragma once
#include <string>

#include "cli/args.h"

// The per-user data folder: HOME, else USERPROFILE, else ".", followed by "/.kordanchain".
// A variable that is set but empty counts as unset.
std::string default_wallet_dir();

// --dir DIR when given, else default_wallet_dir().
std::string wallet_dir(const Args& args);
