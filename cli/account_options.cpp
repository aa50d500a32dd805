/*
 * Turns the command line of account commands into checked values: a wallet name, a node address,
 * an unlocked wallet. Bad input is thrown as std::invalid_argument with a message for the user.
 * Reading the node address also has side effects: it prints to stderr and applies the proxy
 * option.
 */
#include "cli/account_options.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "cli/password.h"
#include "cli/proxy_option.h"
#include "cli/wallet_dir.h"
#include "net/trust_roots.h"
#include "wallet/wallet_names.h"

void allow_only(const Args& args, std::initializer_list<const char*> allowed,
                std::size_t positionals) {
  for (const auto& [name, value] : args.options) {
    if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) continue;
    // wallet_password refuses --password with the hint where passwords come from instead.
    if (name == "password") wallet_password(args, "");
    throw std::invalid_argument("unknown option --" + name);
  }
  // The count must match exactly; with one expected and two given, positional[1] is the first
  // surplus argument and gets named.
  if (args.positional.size() > positionals) {
    throw std::invalid_argument("unexpected argument \"" + args.positional[positionals] + "\"");
  }
  if (args.positional.size() < positionals) throw std::invalid_argument("missing argument");
}

std::string required_option(const Args& args, const std::string& name) {
  auto value = args.option(name);
  if (!value) throw std::invalid_argument("--" + name + " is required");
  return *value;
}

std::string checked_wallet_name(const std::string& name) {
  // An empty problem text means the name is acceptable.
  if (std::string problem = wallet_name_problem(name); !problem.empty())
    throw std::invalid_argument(problem);
  return name;
}

std::string node_option(const Args& args) {
  std::string node = required_option(args, "node");
  while (node.ends_with('/')) node.pop_back();
  if (!node.starts_with("https://") || node.size() == 8) {
    throw std::invalid_argument("--node needs a node's https:// address, not \"" + node + "\"");
  }
  // Looked for anywhere in the address, not just at the start of the host.
  if (node.find("pool.") != std::string::npos) {
    throw std::invalid_argument("--node names a pool (\"" + node +
                                "\"); balances, history and transfers go to a node");
  }
  if (auto extra = trust_roots::extra_roots_in_effect()) {
    trust_roots::check_extra_roots();
    std::fprintf(
        stderr,
        "WARNING: also trusting the certificate authorities in %s (%s); meant for private test "
        "networks only\n",
        extra->c_str(), trust_roots::kExtraCaFileVariable);
  }
  const std::string route = apply_proxy_option(args);
  if (!route.empty()) std::fprintf(stderr, "%s\n", route.c_str());
  return node;
}

Wallet unlock_wallet(const Args& args, const std::string& name) {
  const std::string dir = wallet_dir(args);
  check_wallet_folder(dir);
  // The returned path is dropped; the call comes first so a wrong name fails before the password
  // prompt.
  existing_wallet_path(dir, name);
  std::string password = wallet_password(args, "Password for wallet '" + name + "': ");
  // Declared before loading, so its destructor also runs when load_wallet throws.
  WipedAtExit wiped{password};
  return load_wallet(dir, name, password);
}
