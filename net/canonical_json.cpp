#include "net/canonical_json.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace canonical_json {
namespace {

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char byte : text) {
    if (byte == '"' || byte == '\\') out.push_back('\\');
    out.push_back(byte);
  }
  out.push_back('"');
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;  // 24 bytes hold any 64-bit value
  out.append(digits, end);
}

// The shortest round-trip digits of the whole number `value` laid out in fixed notation:
// 2577404796788113408 has the shortest digits 25774047967881134 and is written
// 2577404796788113400. std::to_chars writes the exact value's digits instead, which differ from
// 2^54 (17 digits) up, where whole doubles lie further apart than 2 and fewer digits read back.
void append_shortest_fixed(std::string& out, double value) {
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  (void)error;  // 32 bytes hold the longest shortest form of a double
  const std::string_view scientific(text, static_cast<std::size_t>(end - text));
  const std::size_t e = scientific.find('e');
  int exponent = 0;
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'),
                  scientific.data() + scientific.size(), exponent);
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c == '-') out.push_back(c);
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  out.append(digits);
  out.append(static_cast<std::size_t>(exponent + 1) - digits.size(), '0');
}

void append_number(std::string& out, double value) {
  // to_chars without a format gives the shortest round-trip digits, in fixed notation unless
  // scientific is strictly shorter, with printf's exponent form (sign, two digits or more).
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  (void)error;  // 32 bytes hold the longest shortest form of a double
  const std::string_view written(text, static_cast<std::size_t>(end - text));
  if (written.find_first_of(".eE") != std::string_view::npos) {
    out.append(written);
    return;
  }
  // A whole number in fixed notation. The choice of notation stands (the length is the same
  // either way); only the digits of large whole numbers differ. Infinity and not-a-number have
  // no digits ("inf", "nan") and never occur in payloads.
  if (std::isfinite(value)) {
    append_shortest_fixed(out, value);
  } else {
    out.append(written);
  }
  out.append(".0");
}

void append_key(std::string& out, std::string_view key, bool first = false) {
  if (!first) out.append(", ");
  out.push_back('"');
  out.append(key);
  out.append("\": ");
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_string(out, text);
  return out;
}

std::string number_text(double value) {
  std::string out;
  append_number(out, value);
  return out;
}

std::string serialize(const HashPayload& p) {
  std::string out;
  out.reserve(256 + p.hit_hash.size() + p.previous_hash.size() + p.miner_address.size() +
              p.transfer_hash.size() + p.classifier_version.size());
  out.push_back('{');
  append_key(out, "classifier_version", true);
  append_string(out, p.classifier_version);
  if (p.dataset_cycle != 1) {
    append_key(out, "dataset_cycle");
    append_integer(out, p.dataset_cycle);
  }
  append_key(out, "difficulty");
  append_integer(out, p.difficulty);
  append_key(out, "hit_hash");
  append_string(out, p.hit_hash);
  append_key(out, "index");
  append_integer(out, p.index);
  append_key(out, "miner_address");
  append_string(out, p.miner_address);
  append_key(out, "nonce");
  append_integer(out, p.nonce);
  append_key(out, "previous_hash");
  append_string(out, p.previous_hash);
  append_key(out, "timestamp");
  append_number(out, p.timestamp);
  append_key(out, "transfer_hash");
  append_string(out, p.transfer_hash);
  append_key(out, "verification_score");
  append_number(out, p.verification_score);
  out.push_back('}');
  return out;
}

std::string serialize(const TransferPayload& p) {
  std::string out;
  out.reserve(128 + p.from_address.size() + 80 * p.recipients.size());
  out.push_back('{');
  append_key(out, "fee", true);
  append_number(out, p.fee);
  append_key(out, "from_address");
  append_string(out, p.from_address);
  append_key(out, "nonce");
  append_integer(out, p.nonce);
  append_key(out, "recipients");
  out.push_back('[');
  bool first = true;
  for (const Recipient& recipient : p.recipients) {
    if (!first) out.append(", ");
    first = false;
    out.push_back('{');
    append_key(out, "address", true);
    append_string(out, recipient.address);
    append_key(out, "amount");
    append_number(out, recipient.amount);
    out.push_back('}');
  }
  out.push_back(']');
  append_key(out, "timestamp");
  append_number(out, p.timestamp);
  out.push_back('}');
  return out;
}

}  // namespace canonical_json
