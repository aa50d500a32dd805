/*
 * Turns the text typed as a recipient into a checked address, trying an address first, then a
 * wallet file and a contact under the same name. `checked_recipient` trims the text and turns away
 * address look-alikes before `resolve_recipient` may open a wallet file. The contact book is
 * consulted even after a wallet matched, because a name found in both must stop the transfer.
 */
#include "wallet/send_input.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "net/printable_text.h"
#include "wallet/address_book.h"
#include "wallet/keys.h"
#include "wallet/wallet.h"
#include "wallet/wallet_names.h"

std::string resolve_recipient(const std::string& wallet_dir, const std::string& to) {
  if (is_valid_address(to) || !wallet_name_problem(to).empty()) return to;
  const std::string path = wallet_file_path(wallet_dir, to);
  std::string content;
  try {
    content = read_wallet_file(path);
  } catch (const std::system_error& error) {
    // A missing file just means that no wallet has this name. Other read errors, such as denied
    // access, must stop here: returning `to` would let a contact of the same name be paid instead.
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

Recipient checked_recipient(const std::string& wallet_dir, std::string_view typed) {
  std::string to(typed);
  while (!to.empty() && (to.front() == ' ' || to.front() == '\t')) to.erase(0, 1);
  while (!to.empty() && (to.back() == ' ' || to.back() == '\t')) to.pop_back();
  if (to.empty())
    throw std::invalid_argument(
        "enter an address (KRD followed by 40 hexadecimal digits), a wallet name or a contact");
  if (is_valid_address(to)) return {to, "", ""};
  // Never a name: an address in capitals read as a wallet's or a contact's name would pay them.
  if (reads_as_address(to))
    throw std::invalid_argument("\"" + to +
                                "\" is not an address as written: an address is KRD followed by "
                                "40 lower-case hexadecimal digits");
  const std::string wallet_address = resolve_recipient(wallet_dir, to);
  // `resolve_recipient` hands back its input when it finds no wallet, so a changed text is the
  // sign that a wallet file was used. This works because valid addresses, which also come back
  // unchanged, have already returned above.
  const bool is_wallet = wallet_address != to;
  const std::optional<std::string> contact = contact_address(load_contacts(wallet_dir), to);
  if (is_wallet && contact)
    throw AmbiguousRecipientError("ambiguous recipient: '" + printable_excerpt(to, 60) +
                                  "' is both a local wallet (" + wallet_address +
                                  ") and a contact (" + *contact + "); enter the address you mean");
  if (is_wallet) return {wallet_address, to, ""};
  if (contact) return {*contact, "", to};
  throw std::invalid_argument("\"" + printable_excerpt(to, 60) +
                              "\" is neither an address (KRD followed by 40 lower-case "
                              "hexadecimal digits) nor a local wallet or contact");
}
