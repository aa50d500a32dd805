#include "wallet/amount.h"

#include <charconv>
#include <algorithm>
#include <stdexcept>

#include "net/printable_text.h"

namespace {

constexpr int kDecimals = 8;
constexpr std::size_t kShownTextBytes = 40;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string quoted(std::string_view text) {
  // Appended in steps: mingw-w64's GCC 12 warns falsely (-Wrestrict) about "\"" + string.
  std::string shown(1, '"');
  shown += printable_excerpt(text, kShownTextBytes);
  shown += '"';
  return shown;
}

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

std::string_view digits_at(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  return text.substr(start, at - start);
}

// Why `text`, which is not a plain decimal number, was refused.
[[noreturn]] void refuse_form(std::string_view text, std::size_t number_end) {
  if (text.find(',') != std::string_view::npos)
    refuse("write it with a point for decimals and no thousands separators, as in 1.5 (not " +
           quoted(text) + ")");
  if (number_end > 0)
    refuse(quoted(text.substr(number_end)) + " after the number is not part of an amount");
  refuse(quoted(text) + " is not a number; write a plain decimal number such as 1.5 or 2e-3");
}

}  // namespace

Amount parse_amount_text(std::string_view typed) {
  const std::string_view text = trimmed(typed);
  if (text.empty()) refuse("enter an amount, such as 1.5");

  std::size_t at = 0;
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  const std::string_view whole = digits_at(text, at);
  // "0x10" reads as 0 followed by text: name it for what it is.
  if (whole == "0" && at < text.size() && (text[at] == 'x' || text[at] == 'X'))
    refuse(quoted(text) + " is hexadecimal; write a plain decimal number such as 1.5");
  std::string_view fraction;
  if (at < text.size() && text[at] == '.') fraction = digits_at(text, ++at);
  if (whole.empty() && fraction.empty()) refuse_form(text, 0);
  long long exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent_at = at + 1;
    bool exponent_negative = false;
    if (exponent_at < text.size() && (text[exponent_at] == '+' || text[exponent_at] == '-'))
      exponent_negative = text[exponent_at++] == '-';
    const std::string_view exponent_digits = digits_at(text, exponent_at);
    if (!exponent_digits.empty()) {
      at = exponent_at;
      // Past a few hundred the answer (too large, too many decimals) no longer changes.
      for (char c : exponent_digits) exponent = std::min(exponent * 10 + (c - '0'), 100'000LL);
      if (exponent_negative) exponent = -exponent;
    }
  }
  if (at != text.size()) refuse_form(text, at);

  // The digits without leading or trailing zeros; the value is 0.<digits> x 10^point.
  std::string digits = std::string(whole) + std::string(fraction);
  long long point = static_cast<long long>(whole.size()) + exponent;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos || negative) refuse("the amount must be more than zero");
  digits.erase(0, first);
  point -= static_cast<long long>(first);
  digits.erase(digits.find_last_not_of('0') + 1);

  const long long decimals = static_cast<long long>(digits.size()) - point;
  if (decimals > kDecimals)
    refuse(quoted(text) + " has more than 8 decimals; the smallest amount is 0.00000001 KRDN");
  const std::string largest = units_text(kMaxAmountUnits);
  if (point > static_cast<long long>(largest.size())) refuse("at most " + largest + " KRDN");
  // At most 11 whole digits and 8 decimals: 19 digits, which fit in an unsigned 64-bit number
  // (not always in a signed one: 99999999999.99999999 KRDN would overflow it).
  digits.append(static_cast<std::size_t>(kDecimals - decimals), '0');
  std::uint64_t whole_units = 0;
  for (char c : digits) whole_units = whole_units * 10 + static_cast<std::uint64_t>(c - '0');
  if (whole_units > static_cast<std::uint64_t>(kMaxAmountUnits))
    refuse("at most " + largest + " KRDN");
  const auto units = static_cast<std::int64_t>(whole_units);

  Amount amount;
  amount.units = units;
  const std::string exact = units_text(units);
  std::from_chars(exact.data(), exact.data() + exact.size(), amount.krdn);
  // A double holds 15 to 17 significant digits: more than that and the number sent would say
  // another amount than the one typed.
  if (exact_amount_text(amount.krdn) != exact)
    refuse(quoted(text) + " has more digits than can be sent exactly; round it");
  return amount;
}

double parse_amount(std::string_view text) { return parse_amount_text(text).krdn; }

std::string units_text(std::int64_t units) {
  const bool negative = units < 0;
  // Written out by hand: the magnitude of the most negative value does not fit its own type.
  const auto magnitude =
      negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  std::string whole = std::to_string(magnitude / kUnitsPerKrdn);
  std::string fraction = std::to_string(magnitude % kUnitsPerKrdn);
  fraction.insert(0, kDecimals - fraction.size(), '0');
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return (negative ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

std::string exact_amount_text(double amount) {
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, amount, std::chars_format::fixed);
  return std::string(text, result.ptr);
}
