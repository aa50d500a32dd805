// The amount a user types for a transfer: whatever is accepted is a whole number of units in
// range, and the number sent reads back as exactly those units.
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "wallet/amount.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const Amount amount = parse_amount_text(fuzz::text_of(data, size));
    fuzz::check(amount.units > 0 && amount.units <= kMaxAmountUnits, "an amount is in range");
    fuzz::check(exact_amount_text(amount.krdn) == units_text(amount.units),
                "the number sent says the units typed");
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
