// Where kordan-cli finds wallet files.
#pragma once
#include <string>

#include "cli/args.h"
#include "wallet/wallet_names.h"  // default_wallet_dir()

// --dir DIR when given, else default_wallet_dir().
std::string wallet_dir(const Args& args);
