#include "wallet/send_input.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "wallet/keys.h"
#include "wallet/wallet.h"
#include "wallet/wallet_names.h"

double parse_amount(const std::string& text) {
  const double amount = std::stod(text);
  // Not-a-number would pass the spendable-balance check (every comparison with it is false) and
  // reach the node; zero and negative amounts are never what a sender means.
  if (!std::isfinite(amount) || !(amount > 0))
    throw std::invalid_argument("must be a finite number above zero");
  return amount;
}

std::string resolve_recipient(const std::string& wallet_dir, const std::string& to) {
  if (is_valid_address(to) || !wallet_name_problem(to).empty()) return to;
  const std::string path = wallet_file_path(wallet_dir, to);
  std::string content;
  try {
    content = read_wallet_file(path);
  } catch (const std::system_error& error) {
    if (error.code() == std::errc::no_such_file_or_directory) return to;
    throw std::runtime_error("couldn't read " + path + ": " + error.code().message());
  }
  const nlohmann::json file = nlohmann::json::parse(content);
  std::string address = file.at("address").get<std::string>();
  // The stated address is only a claim: whoever can write the folder could have put theirs
  // there. The public key, which the owner's signatures are checked against, must give it.
  if (address != address_of_public_key_hex(file.at("public_key_hex").get<std::string>()))
    throw std::runtime_error("the wallet file " + path +
                             " states an address that doesn't belong to its public key -- "
                             "corrupted file?");
  return address;
}
