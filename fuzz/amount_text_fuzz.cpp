// The amount a user types for a transfer.
#include <cmath>
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "wallet/send_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const double amount = parse_amount(fuzz::text_of(data, size));
    fuzz::check(std::isfinite(amount) && amount > 0, "an amount is finite and above zero");
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  return 0;
}
