// The /balance answer as the balance poll reads it. read_balance_update promises never to throw a
// standard exception, so nothing is caught here.
#include "fuzz/fuzz_support.h"
#include "wallet/account_balance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto answer = fuzz::parse_answer(data, size);
  if (!answer) return 0;

  const BalanceUpdate update = read_balance_update(*answer);
  // Members are read in order and the first failure stops the reading.
  const bool read[] = {update.balance.has_value(), update.spendable_balance.has_value(),
                       update.nonce.has_value(), update.blocks_mined.has_value(),
                       update.token.has_value()};
  for (int i = 1; i < 5; ++i) fuzz::check(read[i - 1] || !read[i], "members are read in order");
  fuzz::check(update.error.empty() == read[4], "an error exactly when a member is missing");
  return 0;
}
