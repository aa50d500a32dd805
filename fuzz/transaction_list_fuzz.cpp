// A /transactions list: the history rows of an address, and the confirmation walk of a transfer.
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "wallet/account_history.h"
#include "wallet/transfer.h"

namespace {
// The address of the seeds' history lists.
const std::string kAddress = "KRD2f679d2620d784ea0b7758a8fab778a71938451e";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto list = fuzz::parse_answer(data, size);
  if (!list) return 0;

  try {
    for (const HistoryRow& row : history_rows(*list, kAddress)) {
      fuzz::check(
          row.label == "Received" || row.label == "Sent" || row.label.starts_with("Mined block #"),
          "a known row label", row.label);
    }
  } catch (const nlohmann::json::exception&) {
  } catch (const std::out_of_range&) {  // an index outside 64 bits
  }

  for (std::int64_t nonce : {0, 1, 5}) {
    try {
      (void)confirming_block(*list, kAddress, nonce);
    } catch (const nlohmann::json::exception&) {
    } catch (const std::out_of_range&) {
    }
  }
  return 0;
}
