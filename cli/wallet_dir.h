// Where kordan-cli finds wallet files.
#pragma once
#include <string>

#include "cli/args.h"
#include "wallet/wallet_names.h"  // default_wallet_dir()

// --dir DIR when given, else default_wallet_dir().
std::string wallet_dir(const Args& args);

// Before a wallet is created or unlocked in `dir`: throws std::runtime_error when other users can
// change the folder (another owner, or group- or world-writable), since they could swap a wallet
// file; prints a warning on standard error when others can read it. A missing folder is fine
// (it is created owner-only).
void check_wallet_folder(const std::string& dir);

// The path of wallet `name` in `dir`; throws std::runtime_error "Wallet '<name>' not found at
// <path>. Create one with: kordan-cli wallet create <name>" when there is nothing there.
std::string existing_wallet_path(const std::string& dir, const std::string& name);
