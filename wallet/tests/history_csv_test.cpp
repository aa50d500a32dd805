// The history export: RFC 4180 fields, UTC times, whole addresses, and node texts that cannot
// break a column or run as a formula.
#include "wallet/history_csv.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "wallet/tests/test_support.h"

namespace {

using nlohmann::json;

TEST(HistoryCsv, OneLinePerRowWithTheWholeCounterpartyAndBlock) {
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
  struct Case {
    std::string sender, field;
  } cases[] = {
      {"KRD,\"x\"", "\"KRD,\"\"x\"\"\""},
      {"KRD\r\nevil,1,2", "\"KRD??evil,1,2\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"-1+1", "'-1+1"},
      {"\x1b[2Jplain", "?[2Jplain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    const json list = json::array(
        {{{"index", 1},
          {"transfer",
           {{"from_address", c.sender}, {"recipients", json::array({{{"address", kMe}}})}}}}});
    const std::string csv = history_csv(history_records(list, kMe));
    const std::string line = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(line.rfind("1970-01-01T00:00:00Z,0,received," + c.field + ",1,", 0), 0u) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2) << line;  // one line
  }
  EXPECT_EQ(csv_field("plain"), "plain");
  EXPECT_EQ(csv_field("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(csv_field(""), "");
}

}  // namespace
