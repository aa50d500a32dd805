// The decimal target: any text through u256_from_decimal_text, and the "target" value of a /work
// answer through decimal_target. Checked against the decimal writer.
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "net/mining_api.h"
#include "net/u256.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::text_of(data, size);
  const U256 value = u256_from_decimal_text(text);
  const std::string decimal = u256_to_decimal(value);
  fuzz::check(u256_from_decimal_text(decimal) == value, "decimal text reads back", decimal);

  // Plain digits without a leading zero that fit in 256 bits are written back as they were.
  const bool plain = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
                     (text.size() == 1 || text[0] != '0');
  const std::string max_text = u256_to_decimal(u256_max());
  const bool fits =
      text.size() < max_text.size() || (text.size() == max_text.size() && text <= max_text);
  if (plain && fits) fuzz::check(decimal == text, "plain digits are kept", text + " -> " + decimal);

  if (const auto answer = fuzz::parse_answer(data, size)) {
    try {
      (void)node_api::decimal_target(*answer);
    } catch (const nlohmann::json::exception&) {  // neither a text nor a number
    } catch (const std::out_of_range&) {          // a number outside 64 bits
    }
  }
  return 0;
}
