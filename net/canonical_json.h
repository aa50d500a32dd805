#pragma once
// The two texts that leave the client and that a node rebuilds byte for byte from the same
// values: the block-candidate text a miner hashes (HashPayload) and the transfer text a wallet
// signs (TransferPayload). One fixed form, written by hand because a general JSON writer's
// spacing, escaping and number forms are not fixed:
//   * keys in ascending byte order, ": " after every key, ", " between entries;
//   * strings: only '"' and '\' are escaped (with a backslash); every other byte, control
//     characters and bytes from 0x80 up included, is copied as it is;
//   * integers: plain decimal, "-" for negatives;
//   * floating point: the shortest digits that read back to the same double, fixed notation
//     unless scientific is strictly shorter (exponent with sign and at least two digits),
//     ".0" appended when the text has no '.', 'e' or 'E'; so 1.0, 0.001, 1e-04, 250000.0,
//     1e+05, and a whole-second time such as 1700000000 is 1.7e+09. A large whole number in
//     fixed notation is its shortest digits followed by zeros (2577404796788113400.0, not the
//     exact 2577404796788113408.0 that std::to_chars writes), which is what a node rebuilds.
// Pure functions without state: safe on any number of threads.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace canonical_json {

struct HashPayload {
  std::int64_t index = 0;
  double timestamp = 0.0;
  std::string hit_hash;
  std::string previous_hash;
  double verification_score = 0.0;
  std::uint64_t nonce = 0;
  std::string miner_address;
  std::string transfer_hash;
  std::int64_t difficulty = 0;
  std::int64_t dataset_cycle = 1;  // the entry is left out of the text when it is 1
  std::string classifier_version;
};

struct Recipient {
  std::string address;
  double amount = 0.0;
};

struct TransferPayload {
  double fee = 0.0;
  std::string from_address;
  std::int64_t nonce = 0;
  std::vector<Recipient> recipients;  // in the order the sender gave them
  double timestamp = 0.0;
};

// `text` between double quotes, with '"' and '\' preceded by a backslash.
std::string json_string(std::string_view text);

// A double in the canonical floating-point form described above.
std::string number_text(double value);

// The canonical texts; no trailing newline. Hash or sign exactly these bytes.
std::string serialize(const HashPayload& payload);
std::string serialize(const TransferPayload& payload);

}  // namespace canonical_json
