// Property: the canonical texts are JSON that reads back to the values they were written from:
// strings byte for byte, integers exactly, floating point to the same double.
//
// Two kinds of value are outside JSON by design of the fixed form, which copies string bytes as
// they are and writes the shortest digits of a double: a string holding a control character or
// bytes that are not UTF-8, and a double that is infinite or not a number. Texts with such a value
// must then be refused by the JSON parser (never read back as other values); every other text
// must read back exactly.
#include <cmath>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_support.h"
#include "net/canonical_json.h"

namespace {

using nlohmann::json;

// True when JSON can carry `text` unescaped as the canonical form writes it: valid UTF-8 (no
// overlong forms, no surrogates) without control characters.
bool json_can_carry(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20) return false;
    if (byte < 0x80) {
      ++i;
      continue;
    }
    int length;
    std::uint32_t code;
    if ((byte & 0xE0) == 0xC0)
      length = 2, code = byte & 0x1F;
    else if ((byte & 0xF0) == 0xE0)
      length = 3, code = byte & 0x0F;
    else if ((byte & 0xF8) == 0xF0)
      length = 4, code = byte & 0x07;
    else
      return false;
    if (i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

// A string the fuzzer shapes: often a realistic one, sometimes any bytes.
std::string make_string(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(96); }

double make_double(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeFloatingPoint<double>();
    case 1:
      return static_cast<double>(in.ConsumeIntegral<std::int64_t>());
    case 2:
      return in.ConsumeIntegralInRange<std::int64_t>(0, 10'000'000) / 100.0;
    default: {
      std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();  // any bit pattern, NaN included
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
  }
}

void expect_string(const json& object, const char* key, const std::string& value) {
  fuzz::check(object.at(key).is_string() && object.at(key).get_ref<const std::string&>() == value,
              "a string reads back byte for byte", key);
}

void expect_double(const json& object, const char* key, double value) {
  const json& read = object.at(key);
  fuzz::check(read.is_number_float(), "a double is written as a floating-point number", key);
  const double back = read.get<double>();
  fuzz::check(back == value && std::signbit(back) == std::signbit(value), "a double reads back",
              std::string(key) + ": " + canonical_json::number_text(value) + " read as " +
                  json(back).dump());
}

template <typename Integer>
void expect_integer(const json& object, const char* key, Integer value) {
  const json& read = object.at(key);
  fuzz::check(read.is_number_integer(), "an integer is written as an integer", key);
  fuzz::check(read.get<Integer>() == value && (value >= 0 || !read.is_number_unsigned()),
              "an integer reads back", key);
}

bool uncarried_doubles(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return true;
  return false;
}

// Parses `text`; when a value is outside JSON the parser must refuse it, else it must accept.
std::optional<json> parse_canonical(const std::string& text, bool expect_json) {
  try {
    json parsed = json::parse(text);
    return parsed;
  } catch (const json::parse_error& error) {
    fuzz::check(!expect_json, "a canonical text is JSON", text + "\n" + error.what());
    return std::nullopt;
  }
}

void check_hash_payload(FuzzedDataProvider& in) {
  canonical_json::HashPayload p;
  p.index = in.ConsumeIntegral<std::int64_t>();
  p.timestamp = make_double(in);
  p.hit_hash = make_string(in);
  p.previous_hash = make_string(in);
  p.verification_score = make_double(in);
  p.nonce = in.ConsumeIntegral<std::uint64_t>();
  p.miner_address = make_string(in);
  p.transfer_hash = make_string(in);
  p.difficulty = in.ConsumeIntegral<std::int64_t>();
  p.dataset_cycle = in.ConsumeBool() ? 1 : in.ConsumeIntegral<std::int64_t>();
  p.classifier_version = make_string(in);

  const std::string text = canonical_json::serialize(p);
  bool carried = !uncarried_doubles({p.timestamp, p.verification_score});
  for (const std::string* s :
       {&p.hit_hash, &p.previous_hash, &p.miner_address, &p.transfer_hash, &p.classifier_version})
    carried = carried && json_can_carry(*s);
  const auto parsed = parse_canonical(text, carried);
  if (!parsed) return;

  fuzz::check(parsed->is_object() && parsed->size() == (p.dataset_cycle == 1 ? 10u : 11u),
              "the hashed text has its members", text);
  expect_string(*parsed, "classifier_version", p.classifier_version);
  if (p.dataset_cycle != 1) expect_integer(*parsed, "dataset_cycle", p.dataset_cycle);
  expect_integer(*parsed, "difficulty", p.difficulty);
  expect_string(*parsed, "hit_hash", p.hit_hash);
  expect_integer(*parsed, "index", p.index);
  expect_string(*parsed, "miner_address", p.miner_address);
  expect_integer(*parsed, "nonce", p.nonce);
  expect_string(*parsed, "previous_hash", p.previous_hash);
  expect_double(*parsed, "timestamp", p.timestamp);
  expect_string(*parsed, "transfer_hash", p.transfer_hash);
  expect_double(*parsed, "verification_score", p.verification_score);
}

void check_transfer_payload(FuzzedDataProvider& in) {
  canonical_json::TransferPayload p;
  p.fee = make_double(in);
  p.from_address = make_string(in);
  p.nonce = in.ConsumeIntegral<std::int64_t>();
  const int count = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; ++i) p.recipients.push_back({make_string(in), make_double(in)});
  p.timestamp = make_double(in);

  const std::string text = canonical_json::serialize(p);
  bool carried = !uncarried_doubles({p.fee, p.timestamp}) && json_can_carry(p.from_address);
  for (const auto& r : p.recipients)
    carried = carried && !uncarried_doubles({r.amount}) && json_can_carry(r.address);
  const auto parsed = parse_canonical(text, carried);
  if (!parsed) return;

  fuzz::check(parsed->is_object() && parsed->size() == 5u, "the transfer text has its members",
              text);
  expect_double(*parsed, "fee", p.fee);
  expect_string(*parsed, "from_address", p.from_address);
  expect_integer(*parsed, "nonce", p.nonce);
  const json& recipients = parsed->at("recipients");
  fuzz::check(recipients.is_array() && recipients.size() == p.recipients.size(),
              "every recipient, in order", text);
  for (std::size_t i = 0; i < p.recipients.size(); ++i) {
    fuzz::check(recipients[i].is_object() && recipients[i].size() == 2u,
                "a recipient has two members");
    expect_string(recipients[i], "address", p.recipients[i].address);
    expect_double(recipients[i], "amount", p.recipients[i].amount);
  }
  expect_double(*parsed, "timestamp", p.timestamp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool())
    check_hash_payload(in);
  else
    check_transfer_payload(in);
  return 0;
}
