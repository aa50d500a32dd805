// The history export: RFC 4180 fields, UTC times, whole addresses, and node texts that cannot
// break a column or run as a formula.
#include "wallet/history_csv.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "wallet/tests/test_support.h"

namespace {

using nlohmann::json;

TEST(HistoryCsv, OneLinePerRowWithTheWholeCounterpartyAndBlock) {
  // The rows differ in where the amount comes from. The sent row reports the transfer's own 2.51
  // as a negative number, not the recipient's 2.5; the received row reports the recipient's 0.1,
  // not the sender's 0.30000000000000004. The fraction in 1765800000.75 is dropped, and 1e300 has
  // no calendar date, so that field stays empty.
  const json list = json::array({
      {{"index", 7}, {"timestamp", 1765800000.75}, {"miner_address", kMe}, {"reward", 10.01}},
      {{"index", 8},
       {"timestamp", 1765800060},
       {"transfer",
        {{"from_address", kMe},
         {"amount", 2.51},
         {"recipients", json::array({{{"address", kBob}, {"amount", 2.5}}})}}}},
      {{"index", 9},
       {"timestamp", 1e300},
       {"transfer",
        {{"from_address", kBob},
         {"amount", 0.30000000000000004},
         {"recipients", json::array({{{"address", kMe}, {"amount", 0.1}}})}}}},
  });
  // The details column shortens the address, so the counterparty column is where the whole one can
  // be read.
  EXPECT_EQ(history_csv(history_records(list, kMe)),
            "timestamp,amount,direction,counterparty,block,details\r\n"
            "2025-12-15T12:00:00Z,10.01,mined,,7,Mined block #7\r\n"
            "2025-12-15T12:01:00Z,-2.51,sent," +
                kBob +
                ",8,Sent to KRDbbbbbbbbbbb...\r\n"
                ",0.1,received," +
                kBob + ",9,Received from KRDbbbbbbbbbbb...\r\n");
}

TEST(HistoryCsv, NodeTextsCannotBreakColumnsOrRunAsFormulas) {
  // Each sender is text as a node might send it, and the field is its expected CSV form. Control
  // characters become '?', a formula start gets an apostrophe in front, and quoting comes last, so
  // the apostrophe lands inside the quotes. A blank alone, as in " KRD", changes nothing.
  struct Case {
    std::string sender, field;
  } cases[] = {
      {"KRD,\"x\"", "\"KRD,\"\"x\"\"\""},
      {"KRD\r\nevil,1,2", "\"KRD??evil,1,2\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"-1+1", "'-1+1"},
      {"\x1b[2Jplain", "?[2Jplain"},
      // Spreadsheets skip blanks before a formula, and take the full-width signs for it too.
      {" =1+1", "' =1+1"},
      {"  @SUM(A1)", "'  @SUM(A1)"},
      {"\u3000-1", "'\u3000-1"},
      {"\u00a0+1", "'\u00a0+1"},
      {"\uff1d1+1", "'\uff1d1+1"},
      {"\uff0b1", "'\uff0b1"},
      {"\uff0d1", "'\uff0d1"},
      {"\uff20SUM(A1)", "'\uff20SUM(A1)"},
      {" \uff1dA1", "' \uff1dA1"},
      {"a=1", "a=1"},
      {" KRD", " KRD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    // The row has no timestamp and no amount, which come out as 1970-01-01T00:00:00Z and 0.
    const json list = json::array(
        {{{"index", 1},
          {"transfer",
           {{"from_address", c.sender}, {"recipients", json::array({{{"address", kMe}}})}}}}});
    const std::string csv = history_csv(history_records(list, kMe));
    // Skips the header line and its two-byte line end.
    const std::string line = csv.substr(csv.find("\r\n") + 2);
    // rfind with position 0 tests how the line begins. The details are left out of the comparison.
    EXPECT_EQ(line.rfind("1970-01-01T00:00:00Z,0,received," + c.field + ",1,", 0), 0u) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2) << line;  // one line
  }
  // Quotes are added just where the content needs them, and an empty field stays empty.
  EXPECT_EQ(csv_field("plain"), "plain");
  EXPECT_EQ(csv_field("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(csv_field(""), "");
}

// A time outside the four-digit years and an amount past what any transfer or reward can be are
// left empty rather than written as a text a spreadsheet misreads.
TEST(HistoryCsv, TimesAndAmountsOutsideTheirRangeAreEmptyFields) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double timestamp, amount;
    std::string fields;
  } cases[] = {
      {0, 1e10, "1970-01-01T00:00:00Z,10000000000"},
      {253402300799.5, -1e10, "9999-12-31T23:59:59Z,-10000000000"},
      {-1, 0.1, ",0.1"},
      {-1e9, 1e10 + 0.01, ","},
      {253402300800.0, -1e11, ","},
      {1e300, 1e300, ","},
      {nan, nan, ","},
      {-inf, inf, ","},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    // The record is built directly, so the odd numbers reach history_csv without passing through
    // JSON, which has no NaN or infinity.
    const std::string csv =
        history_csv({{{c.timestamp, "Mined block #1", "", c.amount}, "mined", "", 1}});
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), c.fields + ",mined,,1,Mined block #1\r\n");
  }
}

}  // namespace
