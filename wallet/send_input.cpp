#include "wallet/send_input.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "wallet/keys.h"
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
  std::ifstream in(wallet_file_path(wallet_dir, to), std::ios::binary);
  if (!in) return to;
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return nlohmann::json::parse(content).at("address").get<std::string>();
}
