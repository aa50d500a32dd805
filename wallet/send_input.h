#pragma once
// Turning what a user typed into a transfer's amount and recipient, before anything is sent.

#include <string>
#include <string_view>

// Prefix of the send status when the typed amount or recipient cannot be used.
inline constexpr std::string_view kInvalidAmountPrefix = "invalid amount: ";

// The amount typed in `text`, read as std::stod reads it: leading blanks skipped, decimal,
// exponent, hexadecimal, infinity and not-a-number forms accepted, anything after the number
// ignored ("  1.5xyz" is 1.5). Throws std::invalid_argument("stod") when there is no number and
// std::out_of_range("stod") when it is out of range ("1e999"). An amount that is not a finite
// number above zero is refused too, with std::invalid_argument("must be a finite number above
// zero"), so that no such transfer is ever signed.
double parse_amount(const std::string& text);

// Where a transfer typed as `to` goes. A valid address (wallet/keys.h) is taken as it stands.
// Otherwise, when `to` is an acceptable wallet name (wallet/wallet_names.h) and the wallet file
// of that name exists in `wallet_dir`, the file's "address" member is the recipient once it is
// checked against the address of the file's "public_key_hex": a transfer to a local wallet's
// name goes to that wallet. Any other text is returned unchanged for the node to judge; a name
// that could reach outside the wallet folder never opens a file.
// Throws std::runtime_error "the wallet file <path> states an address that doesn't belong to its
// public key -- corrupted file?",
// what read_wallet_file throws (wallet/wallet.h) for a file that cannot be read, and the JSON
// library's error when the file is not JSON or a member is missing or not a string.
std::string resolve_recipient(const std::string& wallet_dir, const std::string& to);
