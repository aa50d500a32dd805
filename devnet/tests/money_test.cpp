// Amounts as whole units of 10^-8 KRDN: the decimal text decides, not the binary error.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "devnet/money.h"

namespace {

TEST(Money, AnAmountIsItsDecimalTextInUnitsOrNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double amount;
    std::optional<Units> units;
  };
  const Case cases[] = {
      {0.29, 29'000'000},                     // 0.29 x 10^8 is 28999999.999999996 in binary
      {0.1 + 0.2 - 0.3 + 0.3, std::nullopt},  // 0.30000000000000004: more than 8 decimals
      {1.15, 115'000'000},
      {0.00000001, 1},
      {0.000000001, std::nullopt},
      {4.99, 499'000'000},
      {-1.5, -150'000'000},
      {0, 0},
      {1e10, 10'000'000'000 * kUnitsPerKrdn},  // the largest amount
      {1e10 + 0.00001, std::nullopt},
      {1e16, std::nullopt},
      {inf, std::nullopt},
      {std::nan(""), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_units(c.amount), c.units) << c.amount;
    if (c.units) {
      EXPECT_EQ(to_units(to_krdn(*c.units)), c.units) << c.amount;
    }
  }
}

}  // namespace
