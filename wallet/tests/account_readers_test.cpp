// The account side read from node answers and typed input, without a network: history rows,
// balance answers, the confirmation check, amounts and recipients.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "net/tests/error_text.h"
#include "wallet/account_balance.h"
#include "wallet/address_book.h"
#include "wallet/account_history.h"
#include "wallet/keys.h"
#include "wallet/send_input.h"
#include "wallet/tests/test_support.h"
#include "wallet/transfer.h"

// Rows in failure messages. In HistoryRow's namespace, where GoogleTest looks for it.
void PrintTo(const HistoryRow& row, std::ostream* out) {
  *out << "{" << row.timestamp << ", \"" << row.label << "\", \"" << row.detail << "\", "
       << row.amount << "}";
}

namespace {

using nlohmann::json;
using test_tls::error_text;

// 'd' is a hexadecimal digit, so this has the shape of an address, "KRD" and 40 lower-case digits,
// and can stand as a contact's address in the recipient tests at the end.
const std::string kDave = "KRD" + std::string(40, 'd');
// What a row shows of an address: its first 14 characters.
const std::string kMeShown = "KRDaaaaaaaaaaa...";
// Fourteen characters are "KRD" and eleven digits. The three dots follow whether or not anything
// was cut, which is why a short sender is expected as "KRDshort...".
const std::string kBobShown = "KRDbbbbbbbbbbb...";

// These three are the JSON library's own messages up to the name of the type that was found; a
// case appends "number", "string" or "null". The tests compare whole texts, so a library release
// that rewords them makes these tests fail.
const std::string kNotObject = "[json.exception.type_error.306] cannot use value() with ";
const std::string kNotNumber = "[json.exception.type_error.302] type must be number, but is ";
const std::string kNotString = "[json.exception.type_error.302] type must be string, but is ";
// The library's text when at() is asked for a key the object lacks. It tells an absent member from
// one of the wrong type, which gives one of the 302 texts above.
std::string missing(const std::string& key) {
  return "[json.exception.out_of_range.403] key '" + key + "' not found";
}

// An empty sender or null recipients leave the member out altogether instead of storing an empty
// value. An argument written {} is a null json too, so the confirmation tests build transfers with
// no recipients member. The history cases leave the nonce at 1 because their rows don't show it.
json transfer(const std::string& from, json recipients, double amount, std::int64_t nonce = 1) {
  json t{{"amount", amount}, {"nonce", nonce}};
  if (!from.empty()) t["from_address"] = from;
  if (!recipients.is_null()) t["recipients"] = std::move(recipients);
  return t;
}

// Returns an object, so a braced list of such entries becomes a JSON array. A braced pair that
// starts with a text, as in {{"address", kMe}}, becomes an object instead; one history case uses
// that to pass recipients that are not an array.
json to(const std::string& address, double amount) {
  return json{{"address", address}, {"amount", amount}};
}

// Every list is read from the point of view of kMe. A record gives its mined row first, then a
// received row for each recipient entry that is kMe, then one sent row. The sent row carries the
// transfer's whole amount negated (-2.01 where kBob gets 2), while a received row carries just
// that entry's amount.
TEST(HistoryRowsTest, RowsFromBlockRecords) {
  struct Case {
    const char* what;
    json list;
    std::vector<HistoryRow> rows;
  };
  // The fraction .25 is exact in binary, so the rows can be compared with == and still show that
  // parts of a second are kept. Records without a timestamp are expected with 0.
  const double t = 1765800000.25;
  // The library's iteration explains the odd shapes: null has no elements, and an object yields
  // its values in key order, so "a" comes before "b" although it is written second. A record kMe
  // did not mine is dropped whole when its index is not an integer: the one with index "9" pays 1
  // to kMe and still gives no row, while the payment of 5 in the last record does.
  const Case cases[] = {
      {"mined and sent in one block: the mined row first",
       json::array({{{"index", 7},
                     {"timestamp", t},
                     {"miner_address", kMe},
                     {"reward", 10.01},
                     {"transfer", transfer(kMe, {to(kBob, 2)}, 2.01)}}}),
       {{t, "Mined block #7", "", 10.01}, {t, "Sent", "to " + kBobShown, -2.01}}},
      {"transfer to oneself: received, then sent",
       json::array(
           {{{"index", 8}, {"timestamp", t}, {"transfer", transfer(kMe, {to(kMe, 1.5)}, 1.51)}}}),
       {{t, "Received", "from " + kMeShown, 1.5}, {t, "Sent", "to " + kMeShown, -1.51}}},
      {"three recipients are counted",
       json::array(
           {{{"transfer", transfer(kMe, {to(kBob, 1), to(kCarol, 2), to(kDave, 3)}, 6.01)}}}),
       {{0, "Sent", "to 3 recipients", -6.01}}},
      {"no recipients member counts as none",
       json::array({{{"transfer", transfer(kMe, nullptr, 0.5)}}}),
       {{0, "Sent", "to 0 recipients", -0.5}}},
      {"recipients that are not an array count as none and receive nothing",
       json::array({{{"transfer", transfer(kMe, {{"address", kMe}}, 0.5)}}}),
       {{0, "Sent", "to 0 recipients", -0.5}}},
      {"received from an empty sender",
       json::array({{{"timestamp", t}, {"transfer", transfer("", {to(kMe, 4)}, 4.01)}}}),
       {{t, "Received", "from ...", 4}}},
      {"a sender shorter than 14 characters is shown whole",
       json::array({{{"transfer", transfer("KRDshort", {to(kMe, 4)}, 4.01)}}}),
       {{0, "Received", "from KRDshort...", 4}}},
      {"every recipient entry that is the address, in order",
       json::array({{{"transfer", transfer(kBob, {to(kMe, 1), to(kCarol, 2), to(kMe, 3)}, 6.01)}}}),
       {{0, "Received", "from " + kBobShown, 1}, {0, "Received", "from " + kBobShown, 3}}},
      {"a null transfer is a block without one",
       json::array({{{"index", 3}, {"miner_address", kMe}, {"reward", 10}, {"transfer", nullptr}},
                    {{"index", 4}, {"miner_address", kBob}, {"transfer", nullptr}}}),
       {{0, "Mined block #3", "", 10}}},
      {"defaults of a mined record; a negative index keeps its sign",
       json::array({{{"miner_address", kMe}}, {{"miner_address", kMe}, {"index", -5}}}),
       {{0, "Mined block #0", "", 0}, {0, "Mined block #-5", "", 0}}},
      {"other people's blocks give nothing",
       json::array({{{"index", 9},
                     {"miner_address", kBob},
                     {"transfer", transfer(kBob, {to(kCarol, 1)}, 1.01)}},
                    json::object()}),
       {}},
      {"an empty list", json::array(), {}},
      {"null", nullptr, {}},
      {"an object's records in ascending key order",
       {{"b", {{"index", 2}, {"miner_address", kMe}}},
        {"a", {{"index", 1}, {"miner_address", kMe}}}},
       {{0, "Mined block #1", "", 0}, {0, "Mined block #2", "", 0}}},
      {"another's record with an index that is no integer is left out, the rest kept",
       json::array({{{"index", "9"}, {"transfer", transfer(kBob, {to(kMe, 1)}, 1.01)}},
                    {{"index", 1e300}, {"transfer", transfer(kMe, {to(kBob, 2)}, 2.01)}},
                    {{"index", nullptr}, {"miner_address", kBob}},
                    {{"index", 3}, {"miner_address", kMe}, {"reward", 10}},
                    {{"index", 4}, {"transfer", transfer(kBob, {to(kMe, 5)}, 5.01)}}}),
       {{0, "Mined block #3", "", 10}, {0, "Received", "from " + kBobShown, 5}}},
      {"the address must match byte for byte",
       json::array(
           {{{"miner_address", "KRD" + std::string(40, 'A')}}, {{"miner_address", kMe + " "}}}),
       {}},
  };
  // The trace puts the case's name into a failure message, and EXPECT lets the remaining cases
  // run. The vectors are compared element by element, so a row out of order fails as well as a
  // wrong one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(history_rows(c.list, kMe), c.rows);
  }
}

// Unlike a stranger's odd index, which costs one record, these faults make history_rows throw, so
// the caller gets no rows at all, not even those of the good records before the bad one.
TEST(HistoryRowsTest, ABadRecordDiscardsTheWholeAnswer) {
  // Put in front of the bad record in several cases, so that the failure comes after a record that
  // would have given a row by itself.
  const json good = {{"index", 1}, {"miner_address", kMe}, {"reward", 10}};
  struct Case {
    const char* what;
    json list;
    std::string error;
  };
  // A top-level 42 fails like a 42 inside the array because iterating over a plain JSON value
  // visits that value once. The last case is the counterpart of the dropped records in the test
  // above: the same kind of index, a text, is an error once kMe is the miner.
  const Case cases[] = {
      {"a record that is a plain number", json::array({good, 42}), kNotObject + "number"},
      {"a top-level number is one record", 42, kNotObject + "number"},
      {"a transfer that is a text", json::array({good, {{"transfer", "yes"}}}),
       kNotObject + "string"},
      {"a reward that is a text", json::array({{{"miner_address", kMe}, {"reward", "10"}}}),
       kNotNumber + "string"},
      {"a sender that is a number", json::array({{{"transfer", {{"from_address", 5}}}}}),
       kNotString + "number"},
      {"a lone recipient that is not an object",
       json::array({good, {{"transfer", transfer(kMe, {7}, 1)}}}), kNotObject + "number"},
      {"an amount that is a text",
       json::array({{{"transfer", {{"from_address", kMe}, {"amount", "1"}}}}}),
       kNotNumber + "string"},
      {"the index of our own block is a text: its row would have no number",
       json::array({good, {{"index", "2"}, {"miner_address", kMe}}}), kNotNumber + "string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_text([&] { history_rows(c.list, kMe); }), c.error);
  }
}

// The order is balance, spendable balance, nonce, blocks mined, token. At the first member that
// can't be read, reading stops: what came before stays set, what follows stays unset, and the
// failure is returned as text in error instead of being thrown.
TEST(BalanceUpdateTest, MembersAreReadInOrderUntilTheFirstBadOne) {
  // An unset optional means the member was not reached or could not be read, which a plain 0 could
  // not tell from a real balance of zero. An empty error means that all five were read.
  struct Expected {
    std::optional<double> balance, spendable;
    std::optional<std::int64_t> nonce;
    std::optional<std::int32_t> blocks_mined;
    std::optional<std::string> token;
    std::string error;
  };
  struct Case {
    const char* what;
    json answer;
    Expected expected;
  };
  // Absent and null differ: without spendable_balance the balance stands in (7.25 gives 7.25), but
  // a null one is an error and leaves just the balance set. The nonce and the blocks mined have no
  // default, so leaving either out ends the reading there. A bad token comes last and costs
  // nothing but the token.
  const Case cases[] = {
      {"every member",
       {{"balance", 12.5},
        {"spendable_balance", 10},
        {"nonce", 4},
        {"blocks_mined", 3},
        {"token", "TKN"}},
       {12.5, 10, 4, 3, "TKN", ""}},
      {"defaults: spendable is the balance, the token KRDN",
       {{"balance", 7.25}, {"nonce", 0}, {"blocks_mined", 0}},
       {7.25, 7.25, 0, 0, "KRDN", ""}},
      {"blocks mined: a fraction is cut",
       {{"balance", 1}, {"nonce", 1}, {"blocks_mined", 12.9}},
       {1, 1, 1, 12, "KRDN", ""}},
      {"blocks mined: a boolean counts as 0 or 1",
       {{"balance", 1}, {"nonce", 1}, {"blocks_mined", true}},
       {1, 1, 1, 1, "KRDN", ""}},
      {"no nonce: the balances are kept, the rest is not",
       {{"balance", 3}, {"spendable_balance", 2}, {"blocks_mined", 5}, {"token", "KRDN"}},
       {3, 2, std::nullopt, std::nullopt, std::nullopt, missing("nonce")}},
      {"a token that is a number",
       {{"balance", 3}, {"nonce", 2}, {"blocks_mined", 5}, {"token", 1}},
       {3, 3, 2, 5, std::nullopt, kNotString + "number"}},
      {"a balance that is a text",
       {{"balance", "3"}, {"nonce", 2}, {"blocks_mined", 5}},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        kNotNumber + "string"}},
      {"a spendable balance that is null",
       {{"balance", 3}, {"spendable_balance", nullptr}, {"nonce", 2}, {"blocks_mined", 5}},
       {3, std::nullopt, std::nullopt, std::nullopt, std::nullopt, kNotNumber + "null"}},
      {"no blocks mined",
       {{"balance", 3}, {"nonce", 2}},
       {3, 3, 2, std::nullopt, std::nullopt, missing("blocks_mined")}},
      {"an answer that is not an object",
       json::array({1, 2}),
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        "[json.exception.type_error.304] cannot use at() with array"}},
  };
  // All six members are checked for good and bad answers alike, so a case also fails when
  // something is set that should have stayed unset.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BalanceUpdate u = read_balance_update(c.answer);
    EXPECT_EQ(u.balance, c.expected.balance);
    EXPECT_EQ(u.spendable_balance, c.expected.spendable);
    EXPECT_EQ(u.nonce, c.expected.nonce);
    EXPECT_EQ(u.blocks_mined, c.expected.blocks_mined);
    EXPECT_EQ(u.token, c.expected.token);
    EXPECT_EQ(u.error, c.expected.error);
  }
}

// The list is searched from the front for a transfer whose sender and nonce both match, and the
// answer is that block's index, not its position in the list. A nonce alone is not enough, since
// two senders can use the same one.
TEST(ConfirmationTest, TheFirstBlockWithTheSendersNonceConfirms) {
  // The {} arguments are null recipients, which transfer() leaves out, so these lookups also show
  // that a confirmation doesn't depend on the recipients.
  const json list = json::array({
      5,                                                       // not an object: passed over
      {{"index", 3}, {"transfer", nullptr}},                   // no transfer
      {{"index", 4}},                                          // no transfer
      {{"index", 5}, {"transfer", transfer(kBob, {}, 1, 8)}},  // another sender, same nonce
      {{"index", 6}, {"transfer", transfer(kMe, {}, 1, 7)}},   // an earlier transfer of ours
      {{"index", 9}, {"transfer", transfer(kMe, {}, 1, 8)}},
      {{"index", 10}, {"transfer", transfer(kMe, {}, 1, 8)}},
  });
  // The search passes the 5, blocks 3 and 4 without a transfer, kBob's nonce 8 in block 5 and our
  // nonce 7 in block 6, then stops at block 9. Block 10 matches too but comes later.
  EXPECT_EQ(confirming_block(list, kMe, 8), 9);
  EXPECT_EQ(confirming_block(list, kMe, 7), 6);
  // Not found is an ordinary result and gives an empty optional, not an exception; a null list
  // below counts as an empty one.
  EXPECT_EQ(confirming_block(list, kMe, 11), std::nullopt);
  EXPECT_EQ(confirming_block(list, kCarol, 8), std::nullopt);
  EXPECT_EQ(confirming_block(json::array(), kMe, 8), std::nullopt);
  EXPECT_EQ(confirming_block(nullptr, kMe, 8), std::nullopt);
  // Only the sender's transfers need a nonce; only the confirming block needs an index.
  EXPECT_EQ(confirming_block(json::array({{{"transfer", {{"from_address", kBob}}}},
                                          {{"index", 2}, {"transfer", transfer(kMe, {}, 1, 8)}}}),
                             kMe, 8),
            2);
}

// A list that can't be read throws instead of returning an empty optional, so a caller can tell a
// malformed answer from a transfer that is not in a block yet.
TEST(ConfirmationTest, ALookThatCannotBeReadFails) {
  struct Case {
    const char* what;
    json list;
    std::string error;
  };
  // The second block has an index and fails all the same: without a nonce, a transfer from kMe can
  // be neither matched nor ruled out. In the test above, kBob's transfer without a nonce is passed
  // over because its sender already rules it out. An index of "9" is not converted to a number.
  const Case cases[] = {
      {"the confirming block has no index", json::array({{{"transfer", transfer(kMe, {}, 1, 8)}}}),
       missing("index")},
      {"a transfer of ours without a nonce",
       json::array({{{"index", 1}, {"transfer", {{"from_address", kMe}}}}}), missing("nonce")},
      {"a transfer that is not an object", json::array({{{"index", 1}, {"transfer", 3}}}),
       kNotObject + "number"},
      {"an index that is a text",
       json::array({{{"index", "9"}, {"transfer", transfer(kMe, {}, 1, 8)}}}),
       kNotNumber + "string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_text([&] { confirming_block(c.list, kMe, 8); }), c.error);
  }
}

TEST(TransferTextsTest, TheTimeoutTextNamesTheLimit) {
  // Uses the default timing, so this line also pins the default limit at 120 seconds; changing
  // that default means changing the text expected here.
  EXPECT_EQ(not_confirmed_status(ConfirmationTiming{}.confirmation_limit),
            "still not confirmed after 120s -- check balance later");
  // The limit is held in milliseconds and shown in seconds without trailing zeros: 1500 gives
  // 1.5s, 250 gives 0.25s.
  EXPECT_EQ(not_confirmed_status(std::chrono::milliseconds(1500)),
            "still not confirmed after 1.5s -- check balance later");
  EXPECT_EQ(not_confirmed_status(std::chrono::milliseconds(250)),
            "still not confirmed after 0.25s -- check balance later");
}

// The whole text is the number, and the number sent reads back as exactly the units typed.
TEST(AmountTest, TheWholeTextIsTheNumber) {
  // One unit is 0.00000001 KRDN, so the text "1.5" is 150,000,000 units. The krdn member is the
  // same amount as the double that is sent.
  struct Accepted {
    const char* text;
    std::int64_t units;
    double krdn;
  };
  // Blanks around the number, a plus sign, an exponent and a missing digit on one side of the
  // point are accepted. Decimals count after the exponent is applied: "0.1e-7" is 0.00000001,
  // exactly one unit. The upper limit itself is allowed; its 10^18 units still fit a signed 64-bit
  // integer, which ends near 9.22 x 10^18.
  const Accepted accepted[] = {
      {"1.5", 150'000'000, 1.5},
      {"  2.5\t", 250'000'000, 2.5},
      {"+3", 300'000'000, 3},
      {"0.29", 29'000'000, 0.29},  // not 0.29 x 10^8 in binary, but 29,000,000 units
      {".5", 50'000'000, 0.5},
      {"5.", 500'000'000, 5},
      {"2e-3", 200'000, 0.002},
      {"1.0E1", 1'000'000'000, 10},
      {"0.00000001", 1, 1e-8},
      {"1.500000000000", 150'000'000, 1.5},  // trailing zeros are no decimals
      {"0.1e-7", 1, 1e-8},
      {"10000000000", 10'000'000'000 * kUnitsPerKrdn, 1e10},
      {"1234567.12345678", 123'456'712'345'678, 1234567.12345678},
  };
  // The last check is the round trip: the double, written out exactly, must give the same text as
  // the integer units. Equal doubles alone would not show that no unit was lost between the two
  // forms.
  for (const Accepted& c : accepted) {
    SCOPED_TRACE(c.text);
    const Amount amount = parse_amount_text(c.text);
    EXPECT_EQ(amount.units, c.units);
    EXPECT_EQ(amount.krdn, c.krdn);
    EXPECT_EQ(exact_amount_text(amount.krdn), units_text(amount.units));
  }

  // Follows the quoted input, so each case states just the text as it is shown to the user.
  const std::string kNotANumber =
      " is not a number; write a plain decimal number such as 1.5 or "
      "2e-3";
  const std::string kZero = "the amount must be more than zero";
  struct Refused {
    const char* text;
    std::string error;
  };
  // Some texts break more than one rule, and the expected message fixes which one wins.
  // "0e999999999999" is zero, not too large, and "10000000000.00000001" is over the limit, not too
  // precise. "9999999999.99999999" is below the limit with eight decimals, but doubles of that
  // size lie about 0.0000019 apart, so the nearest one is 10000000000 and the amount typed can't
  // be sent. At 1234567.12345678 the gap is far below one unit, so that text is accepted above.
  const Refused refused[] = {
      {"1,5",
       "write it with a point for decimals and no thousands separators, as in 1.5 (not "
       "\"1,5\")"},
      {"1,000.5",
       "write it with a point for decimals and no thousands separators, as in 1.5 (not "
       "\"1,000.5\")"},
      {"0x10", "\"0x10\" is hexadecimal; write a plain decimal number such as 1.5"},
      {"1e1nan", "\"nan\" after the number is not part of an amount"},
      {"  1.5xyz", "\"xyz\" after the number is not part of an amount"},
      {"1 000", "\" 000\" after the number is not part of an amount"},
      {"1e", "\"e\" after the number is not part of an amount"},
      {"inf", "\"inf\"" + kNotANumber},
      {"-Infinity", "\"-Infinity\"" + kNotANumber},
      {"nan", "\"nan\"" + kNotANumber},
      {"abc", "\"abc\"" + kNotANumber},
      {".", "\".\"" + kNotANumber},
      {"\x1b[2J", "\"?[2J\"" + kNotANumber},  // shown printable
      {"", "enter an amount, such as 1.5"},
      {"   ", "enter an amount, such as 1.5"},
      {"0", kZero},
      {"0.000", kZero},
      {"-0", kZero},
      {"-1", kZero},
      {"0e999999999999", kZero},
      {"1.123456789",
       "\"1.123456789\" has more than 8 decimals; the smallest amount is "
       "0.00000001 KRDN"},
      {"1e-9", "\"1e-9\" has more than 8 decimals; the smallest amount is 0.00000001 KRDN"},
      {"1e-99999999999",
       "\"1e-99999999999\" has more than 8 decimals; the smallest amount is "
       "0.00000001 KRDN"},
      {"10000000000.00000001", "at most 10000000000 KRDN"},
      {"1e11", "at most 10000000000 KRDN"},
      // Eleven whole digits and eight decimals: beyond a signed 64-bit count of units.
      {"99929992992", "at most 10000000000 KRDN"},
      {"99999999999.99999999", "at most 10000000000 KRDN"},
      {"1e999", "at most 10000000000 KRDN"},
      {"9999999999.99999999",
       "\"9999999999.99999999\" has more digits than can be sent exactly; "
       "round it"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_text([&] { parse_amount_text(c.text); }), c.error);
  }
}

// Units are a whole number, so the text can be made exactly, with the point eight digits from the
// right and trailing zeros dropped: 150,000,000 gives 1.5.
TEST(AmountTest, UnitsAreShownWithoutRounding) {
  EXPECT_EQ(units_text(0), "0");
  EXPECT_EQ(units_text(1), "0.00000001");
  EXPECT_EQ(units_text(150'000'000), "1.5");
  EXPECT_EQ(units_text(-1'000'000), "-0.01");
  EXPECT_EQ(units_text(kMaxAmountUnits), "10000000000");
  // The smallest 64-bit value has no positive counterpart, so code that negates it to print the
  // digits after a minus sign would overflow. All its digits must still appear.
  EXPECT_EQ(units_text(std::numeric_limits<std::int64_t>::min()), "-92233720368.54775808");
  EXPECT_EQ(exact_amount_text(0.01), "0.01");
}

// A wallet file as it is stored: the address with the public key it belongs to.
json wallet_file_of(const std::string& public_key_hex) {
  // The address is derived from the key because resolve_recipient refuses a file in which the two
  // don't belong together. Tests that need a mismatch change one member afterwards.
  return json{{"address", address_of_public_key_hex(public_key_hex)},
              {"public_key_hex", public_key_hex}};
}

// A name is looked up as wallet_<name>.json in the folder, and the address in that file is
// returned. A text that names no such file comes back unchanged without an error; judging whether
// it is an address is left to checked_recipient.
TEST(RecipientTest, ALocalWalletNameStandsForItsAddress) {
  ScratchDir scratch;
  const std::string dir = scratch / "wallets";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  // Two different keys give two different addresses, so each result shows which file it was read
  // from.
  const json bob = wallet_file_of(std::string(64, 'b')),
             dave = wallet_file_of(std::string(64, 'd'));
  const std::string bob_address = bob["address"], dave_address = dave["address"];
  write_file(dir + "/wallet_bob.json", bob.dump(2));
  write_file(dir + "/wallet_.json", dave.dump());
  // A file named after an address does not redirect a transfer typed as that address.
  write_file(dir + "/wallet_" + kCarol + ".json", bob.dump());
  // Reachable only through a name that climbs out of the folder.
  ASSERT_EQ(::mkdir((dir + "/wallet_..").c_str(), 0700), 0);
  // Putting "../outside" into the file name pattern gives exactly this path, and the file exists.
  // The lookup below must still return the typed text, which shows that the name was turned down
  // and not merely missing from the disk.
  write_file(dir + "/wallet_../outside.json", bob.dump());
  write_file(scratch / "wallet_escape.json", bob.dump());

  EXPECT_EQ(resolve_recipient(dir, "bob"), bob_address);
  // An empty name is a name here and finds wallet_.json; checked_recipient refuses empty input
  // before it gets that far.
  EXPECT_EQ(resolve_recipient(dir, ""), dave_address);
  EXPECT_EQ(resolve_recipient(dir, kCarol), kCarol);
  EXPECT_EQ(resolve_recipient(dir, kMe), kMe);
  EXPECT_EQ(resolve_recipient(dir, "nobody"), "nobody");
  EXPECT_EQ(resolve_recipient(dir, "Bob"), "Bob");
  EXPECT_EQ(resolve_recipient(dir, "../outside"), "../outside");
  EXPECT_EQ(resolve_recipient(dir, "x/../../escape"), "x/../../escape");
  // A wallet folder that doesn't exist is treated like one without that wallet, not as an error.
  EXPECT_EQ(resolve_recipient(scratch / "missing", "bob"), "bob");
}

// Whoever can write the wallet folder must not be able to redirect a transfer to a local
// wallet's name by editing the address it states.
TEST(RecipientTest, AStatedAddressMustBelongToTheFilesPublicKey) {
  ScratchDir scratch;
  const json bob = wallet_file_of(std::string(64, 'b'));
  struct Case {
    const char* what;
    json file;
  };
  // Each copy starts from a consistent file and changes one member, so the refusal can be put down
  // to that member alone.
  json swapped = bob, bad_key = bob, upper_key = bob, no_key = bob;
  swapped["address"] = kCarol;
  bad_key["public_key_hex"] = std::string(63, 'b');
  // The same key value in other letters: the hexadecimal text itself has to be in lower case.
  upper_key["public_key_hex"] = std::string(64, 'B');
  no_key.erase("public_key_hex");
  const Case cases[] = {
      {"address of another key", swapped},
      {"public key too short", bad_key},
      {"public key in upper case", upper_key},
  };
  // Every case overwrites this one file, so the name must be resolved inside the loop, before the
  // next write.
  const std::string path = scratch / "wallet_bob.json";
  for (const Case& c : cases) {
    write_file(path, c.file.dump());
    EXPECT_EQ(error_text([&] { resolve_recipient(scratch.path, "bob"); }),
              "the wallet file " + path +
                  " states an address that doesn't belong to its public key -- corrupted file?")
        << c.what;
  }
  // Kept out of the table because the error differs: with no key there is nothing to compare the
  // address with, and the JSON library's missing-key text comes through.
  write_file(path, no_key.dump());
  EXPECT_EQ(error_text([&] { resolve_recipient(scratch.path, "bob"); }), missing("public_key_hex"));
}

// A file that exists but can't be read must not fall back to returning the typed name, as a
// missing file does. The errors of the JSON library reach the caller unchanged.
TEST(RecipientTest, AnUnreadableLocalWalletIsAnError) {
  ScratchDir scratch;
  write_file(scratch / "wallet_broken.json", "{\"address\": ");
  write_file(scratch / "wallet_numbered.json", R"({"address": 12})");
  write_file(scratch / "wallet_anonymous.json", R"({"name": "anonymous"})");
  // The first 32 characters are exactly the bracketed error id; the rest of a parse error
  // describes the position and is left out of the comparison.
  EXPECT_EQ(error_text([&] { resolve_recipient(scratch.path, "broken"); }).substr(0, 32),
            "[json.exception.parse_error.101]");
  EXPECT_EQ(error_text([&] { resolve_recipient(scratch.path, "numbered"); }),
            kNotString + "number");
  // This file lacks the public key as well, so the message naming "address" shows that the address
  // is read first.
  EXPECT_EQ(error_text([&] { resolve_recipient(scratch.path, "anonymous"); }), missing("address"));
}

}  // namespace

// Nothing is signed for a recipient that is no address: the text, a local wallet's name or a
// contact's name must end in "KRD" and 40 lower-case hexadecimal digits.
TEST(RecipientTest, CheckedBeforeAnythingIsSigned) {
  ScratchDir scratch;
  const std::string dir = scratch / "wallets";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  // Both wallet files below hold this address, while the contact dave has kDave, so the two
  // meanings of "dave" really lead to different addresses.
  const json bob = wallet_file_of(std::string(64, 'b'));
  const std::string bob_address = bob["address"];
  write_file(dir + "/wallet_bob.json", bob.dump(2));
  write_file(dir + "/wallet_dave.json", bob.dump(2));  // made after the contact of that name
  // Named like an address: only a file can be, never a contact.
  const std::string upper = "KRD" + std::string(40, 'A');
  write_file(dir + "/wallet_" + upper + ".json", bob.dump(2));
  // A book edited by hand: a contact of a wallet's name (made before the wallet), a name twice.
  write_file(contacts_file_path(dir), json{{"contacts",
                                            {{{"name", "carol"}, {"address", kCarol}},
                                             {{"name", "dave"}, {"address", kDave}},
                                             {{"name", "erin"}, {"address", kBob}},
                                             {{"name", "erin"}, {"address", kCarol}}}}}
                                          .dump());

  // A typed address leaves both names empty; otherwise the one that is filled tells whether the
  // address came from a wallet file or from the address book.
  struct Case {
    std::string to;
    Recipient expected;
  };
  const Case accepted[] = {
      {kCarol, {kCarol, "", ""}},
      {"  " + kCarol + "\t", {kCarol, "", ""}},
      {"bob", {bob_address, "bob", ""}},
      {"carol", {kCarol, "", "carol"}},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.to);
    const Recipient got = checked_recipient(dir, c.to);
    EXPECT_EQ(got.address, c.expected.address);
    EXPECT_EQ(got.local_wallet, c.expected.local_wallet);
    EXPECT_EQ(got.contact, c.expected.contact);
  }
  const std::string kEmpty =
      "enter an address (KRD followed by 40 hexadecimal digits), a wallet name or a contact";
  // Takes the text as it is shown, not as typed: in the case with an escape character, that
  // character appears as a question mark.
  const auto neither = [](const std::string& shown) {
    return "\"" + shown +
           "\" is neither an address (KRD followed by 40 lower-case hexadecimal digits) nor a "
           "local wallet or contact";
  };
  // For texts that would be an address but for the case of their letters. They get a message of
  // their own, and the one in upper-case digits is refused even though a wallet file of that name
  // exists.
  const auto not_as_written = [](const std::string& typed) {
    return "\"" + typed +
           "\" is not an address as written: an address is KRD followed by 40 lower-case "
           "hexadecimal digits";
  };
  // A clash is an error even when one meaning could be picked: "dave" is both a wallet and a
  // contact, and the two "erin" entries have different addresses. Blanks are trimmed before the
  // lookup, so " dave " gives the same message as "dave". An address with one digit too many
  // counts as an unknown name, not as a miswritten address.
  struct Refused {
    std::string to, error;
  } refused[] = {
      {"", kEmpty},
      {" \t ", kEmpty},
      {"Carol", neither("Carol")},
      {"KRD123", neither("KRD123")},
      {kCarol + "0", neither(kCarol + "0")},
      {upper, not_as_written(upper)},
      {"krd" + kCarol.substr(3), not_as_written("krd" + kCarol.substr(3))},
      {"KRD\x1b[1A", neither("KRD?[1A")},
      {"dave", "ambiguous recipient: 'dave' is both a local wallet (" + bob_address +
                   ") and a contact (" + kDave + "); enter the address you mean"},
      {" dave ", "ambiguous recipient: 'dave' is both a local wallet (" + bob_address +
                     ") and a contact (" + kDave + "); enter the address you mean"},
      {"erin",
       "the address book holds more than one contact named 'erin'; enter the address, "
       "or remove the name and add it once"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.to);
    EXPECT_EQ(error_text([&] { checked_recipient(dir, c.to); }), c.error);
  }
  // The text was compared above; this fixes the type, by which a caller can tell an ambiguous name
  // from other refusals without reading the message.
  EXPECT_THROW(checked_recipient(dir, "dave"), AmbiguousRecipientError);
}
