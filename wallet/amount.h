#pragma once
// KRDN amounts as a person types them and as they are shown back.
//
// Nodes count money in whole units of 0.00000001 KRDN and read an amount from the shortest
// decimal text of the number sent, so a typed amount is only usable when that text says exactly
// what was typed: at most 8 decimals, at most kMaxAmountUnits, and few enough digits that the
// number sent reads back as the same units.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::int64_t kUnitsPerKrdn = 100'000'000;
// The largest amount a node accepts: ten billion KRDN.
inline constexpr std::int64_t kMaxAmountUnits = 10'000'000'000 * kUnitsPerKrdn;

// Prefix of the send status (and of kordan-cli's error) when the typed amount cannot be used.
inline constexpr std::string_view kInvalidAmountPrefix = "invalid amount: ";

struct Amount {
  std::int64_t units = 0;  // whole units of 0.00000001 KRDN, above zero
  double krdn = 0;         // what is signed and sent: the double whose shortest text is `units`
};

// The amount in `text`. The whole text must be the number: blanks (spaces, tabs) around it, an
// optional "+", decimal digits with an optional "." fraction and an optional exponent ("2e-3").
// Anything else is refused with std::invalid_argument and a message for the user (shown after
// kInvalidAmountPrefix): a comma, hexadecimal, "inf", "nan", text after the number, no number at
// all, zero or less, more than 8 decimals, more than kMaxAmountUnits, or more digits than a
// double carries exactly.
Amount parse_amount_text(std::string_view text);

// parse_amount_text(text).krdn.
double parse_amount(std::string_view text);

// `units` as a plain decimal KRDN text without trailing zeros: 150000000 -> "1.5",
// -1000000 -> "-0.01", 0 -> "0".
std::string units_text(std::int64_t units);

// The shortest text that reads back as `amount`: what is signed is shown, nothing rounded.
std::string exact_amount_text(double amount);
