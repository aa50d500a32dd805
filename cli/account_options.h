// Options shared by the wallet and account commands of kordan-cli.
#pragma once
#include <initializer_list>
#include <string>

#include "cli/args.h"
#include "wallet/wallet.h"

// Throws std::invalid_argument unless `args` holds exactly `positionals` positional words and
// no option outside `allowed`. A "--password" option is refused with a hint where passwords come
// from (cli/password.h).
void allow_only(const Args& args, std::initializer_list<const char*> allowed,
                std::size_t positionals);

// The value of a required option; throws std::invalid_argument naming it when absent.
std::string required_option(const Args& args, const std::string& name);

// A wallet name given on the command line; throws std::invalid_argument when the name cannot
// name a wallet file (wallet/wallet_names.h).
std::string checked_wallet_name(const std::string& name);

// --node: an https:// base URL of a node (never a pool, whose host contains "pool."), without
// trailing slashes. Checks KORDAN_EXTRA_CA_FILE and prints a warning line on standard error
// while it adds trusted roots. Applies --proxy (cli/proxy_option.h) and says on standard error
// which proxy is in effect. Throws std::invalid_argument for a bad URL or proxy and
// std::runtime_error for an unusable KORDAN_EXTRA_CA_FILE.
std::string node_option(const Args& args);

// Unlocks the wallet `name` in the --dir folder with a password from cli/password.h.
Wallet unlock_wallet(const Args& args, const std::string& name);
