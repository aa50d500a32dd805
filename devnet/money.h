// KRDN amounts as the devnet keeps them: whole units of 10^-8 KRDN in 64 bits, so that sums are
// exact at any size. The wire carries amounts as JSON numbers; they become units here, and only
// when their decimal text says exactly that many units.
#pragma once
#include <cstdint>
#include <optional>

using Units = std::int64_t;

inline constexpr Units kUnitsPerKrdn = 100'000'000;
// The largest amount or balance: ten billion KRDN. Any sum of a few of them still fits in 64 bits,
// and the genesis funds together stay below it, so no balance can overflow.
inline constexpr Units kMaxUnits = 10'000'000'000 * kUnitsPerKrdn;

// round(amount x 10^8) when the shortest decimal text of `amount` has at most 8 digits after the
// point and its size is at most kMaxUnits (negative amounts too); nothing otherwise, NaN and
// infinity included. 0.29 is 29,000,000 units although 0.29 x 10^8 is not exactly that in binary.
std::optional<Units> to_units(double amount);

// The nearest double to units / 10^8, for the wire: to_units(to_krdn(u)) == u.
double to_krdn(Units units);
