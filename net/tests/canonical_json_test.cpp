// The canonical texts, byte for byte.
#include "net/canonical_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

namespace {

using canonical_json::HashPayload;
using canonical_json::json_string;
using canonical_json::number_text;
using canonical_json::serialize;
using canonical_json::TransferPayload;

TEST(CanonicalJsonTest, StringsEscapeOnlyQuoteAndBackslash) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"KRD0123abc", "\"KRD0123abc\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir\\", "\"C:\\\\dir\\\\\""},
      {"line\nnext\ttab\r", "\"line\nnext\ttab\r\""},  // control bytes stay raw
      {"a/b", "\"a/b\""},
      {"Zo\xC3\xAB \xE2\x82\xAC", "\"Zo\xC3\xAB \xE2\x82\xAC\""},  // UTF-8 copied as it is
      {"\xFF\x01", "\"\xFF\x01\""},                                // no validation either
      {std::string("nul\0byte", 8), std::string("\"nul\0byte\"", 10)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_string(c.text), c.expected);
  }
}

TEST(CanonicalJsonTest, NumbersUseShortestDigitsInTheShorterNotation) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {0.01, "0.01"},
      {0.001, "0.001"},
      {0.0001, "1e-04"},
      {0.00012, "0.00012"},  // equal length: fixed wins over 1.2e-04
      {10000.0, "10000.0"},
      {100000.0, "1e+05"},
      {250000.0, "250000.0"},
      {1200000.0, "1200000.0"},  // equal length: fixed wins over 1.2e+06
      {12000000.0, "1.2e+07"},
      {1e15, "1e+15"},
      {1700000123.0, "1700000123.0"},  // whole seconds, ten digits
      {1700000000.0, "1.7e+09"},       // ...unless scientific is shorter
      {1700000000.123456, "1700000000.123456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {12.9, "12.9"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number_text(c.value), c.expected) << "value " << c.expected;
  }
}

// Whole numbers of 17 digits and more: the shortest digits that read back, padded with zeros,
// never the exact integer's digits (which a node building the text from the shortest digits would
// not write). Below 2^54 the two agree.
TEST(CanonicalJsonTest, LargeWholeNumbersAreTheirShortestDigitsPaddedWithZeros) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {2577404796788113408.0, "2577404796788113400.0"},
      {-2577404796788113408.0, "-2577404796788113400.0"},
      {123456789012345680.0, "123456789012345680.0"},      // 1.2345678901234568e+17: 18 digits
      {100000000000000016.0, "100000000000000020.0"},      // the double after 1e17
      {9223372036854775808.0, "9223372036854776000.0"},    // 2^63
      {18446744073709551616.0, "18446744073709552000.0"},  // 2^64
      {99999999999999991611392.0, "1e+23"},                // scientific stays where it is shorter
      {18329772876323552.0, "18329772876323550.0"},        // 17 digits, above 2^54
      {12345678901234568.0, "12345678901234568.0"},        // below 2^54: exact and shortest agree
      {9007199254740993.0, "9007199254740992.0"},          // 2^53 + 1 is not a double
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number_text(c.value), c.expected) << c.expected;
    EXPECT_EQ(std::strtod(c.expected, nullptr), c.value) << c.expected << " reads back";
  }
  // Not whole numbers at all, and never in a payload: written as before.
  EXPECT_EQ(number_text(HUGE_VAL), "inf.0");
  EXPECT_EQ(number_text(-HUGE_VAL), "-inf.0");
  EXPECT_EQ(number_text(std::nan("")), "nan.0");
}

// An independent reference for the number rule, built from printf's correctly rounded
// forms: the fewest significant digits that read back exactly, then the shorter of the fixed
// and scientific spellings (fixed on a tie), then ".0" when needed. A fixed spelling without
// a point is those digits followed by zeros.
std::string reference_number_text(double value) {
  char text[64];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  std::string s = text;
  const bool negative = s[0] == '-';
  if (negative) s.erase(0, 1);
  const std::size_t e = s.find('e');
  std::string digits = s.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int exponent = std::stoi(s.substr(e + 1));

  std::string scientific = digits.substr(0, 1);
  if (digits.size() > 1) scientific += "." + digits.substr(1);
  const int magnitude = std::abs(exponent);
  scientific += std::string(exponent < 0 ? "e-" : "e+") + (magnitude < 10 ? "0" : "") +
                std::to_string(magnitude);

  std::string fixed;
  if (exponent < 0) {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (digits.size() <= static_cast<std::size_t>(exponent) + 1) {
    fixed = digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
  } else {
    fixed = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
            digits.substr(static_cast<std::size_t>(exponent) + 1);
  }

  std::string result =
      (negative ? "-" : "") + (scientific.size() < fixed.size() ? scientific : fixed);
  if (result.find_first_of(".eE") == std::string::npos) result += ".0";
  return result;
}

void expect_canonical_number(double value) {
  const std::string text = number_text(value);
  ASSERT_EQ(text, reference_number_text(value)) << std::hexfloat << value;

  const double back = std::strtod(text.c_str(), nullptr);
  ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;

  // No longer than the library's shortest forms (leaving out the ".0" marker).
  char buffer[64];
  const std::size_t scientific =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr -
      buffer;
  const std::size_t fixed =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr - buffer;
  const std::size_t marker = text.ends_with(".0") && text.find('e') == std::string::npos &&
                                     text.find('.') == text.size() - 2
                                 ? 2
                                 : 0;
  ASSERT_LE(text.size() - marker, std::min(scientific, fixed)) << text;
}

TEST(CanonicalJsonTest, RandomDoublesReadBackExactlyInTheShortestForm) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    expect_canonical_number(value);
  }
  // Values like the ones actually sent: times with fractions, amounts in hundredths.
  std::uniform_real_distribution<double> seconds(1.6e9, 1.9e9);
  std::uniform_int_distribution<std::int64_t> cents(0, 100000000);
  for (int i = 0; i < 50000; ++i) {
    expect_canonical_number(seconds(random));
    expect_canonical_number(static_cast<double>(cents(random)) / 100.0);
    expect_canonical_number(std::floor(seconds(random)));
  }
}

TEST(CanonicalJsonTest, HashPayloadText) {
  HashPayload p;
  p.index = 1234;
  p.timestamp = 1700000000.5;
  p.hit_hash = "hit";
  p.previous_hash = "prev";
  p.verification_score = 1.0;
  p.nonce = 0;
  p.miner_address = "KRDabc";
  p.transfer_hash = "";
  p.difficulty = 400000;
  p.classifier_version = "v2";

  p.dataset_cycle = 1;  // left out, key and all
  EXPECT_EQ(serialize(p),
            "{\"classifier_version\": \"v2\", \"difficulty\": 400000, \"hit_hash\": \"hit\", "
            "\"index\": 1234, \"miner_address\": \"KRDabc\", \"nonce\": 0, "
            "\"previous_hash\": \"prev\", \"timestamp\": 1700000000.5, \"transfer_hash\": \"\", "
            "\"verification_score\": 1.0}");

  for (std::int64_t cycle : {0, 2, -1}) {
    p.dataset_cycle = cycle;
    const std::string text = serialize(p);
    EXPECT_TRUE(text.starts_with("{\"classifier_version\": \"v2\", \"dataset_cycle\": " +
                                 std::to_string(cycle) + ", \"difficulty\": 400000, "))
        << text;
  }
}

TEST(CanonicalJsonTest, HashPayloadExtremeIntegersAndEmptyTexts) {
  HashPayload p;
  p.index = std::numeric_limits<std::int64_t>::min();
  p.difficulty = std::numeric_limits<std::int64_t>::max();
  p.dataset_cycle = std::numeric_limits<std::int64_t>::min();
  p.nonce = std::numeric_limits<std::uint64_t>::max();
  p.timestamp = 1700000000.0;
  p.verification_score = 0.0001;
  p.hit_hash = "a\"b\\c";
  EXPECT_EQ(serialize(p),
            "{\"classifier_version\": \"\", \"dataset_cycle\": -9223372036854775808, "
            "\"difficulty\": 9223372036854775807, \"hit_hash\": \"a\\\"b\\\\c\", "
            "\"index\": -9223372036854775808, \"miner_address\": \"\", "
            "\"nonce\": 18446744073709551615, \"previous_hash\": \"\", \"timestamp\": 1.7e+09, "
            "\"transfer_hash\": \"\", \"verification_score\": 1e-04}");
}

TEST(CanonicalJsonTest, TransferPayloadText) {
  TransferPayload p;
  p.fee = 0.01;
  p.from_address = "KRDfrom";
  p.nonce = 7;
  p.timestamp = 1718000000.123456;

  EXPECT_EQ(serialize(p),
            "{\"fee\": 0.01, \"from_address\": \"KRDfrom\", \"nonce\": 7, \"recipients\": [], "
            "\"timestamp\": 1718000000.123456}");

  p.recipients = {{"KRDsecond", 100000.0}, {"KRDfirst", 0.0001}};
  p.nonce = -1;
  EXPECT_EQ(serialize(p),
            "{\"fee\": 0.01, \"from_address\": \"KRDfrom\", \"nonce\": -1, \"recipients\": "
            "[{\"address\": \"KRDsecond\", \"amount\": 1e+05}, "
            "{\"address\": \"KRDfirst\", \"amount\": 1e-04}], \"timestamp\": 1718000000.123456}");
}

}  // namespace
