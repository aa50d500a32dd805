// The account side read from node answers and typed input, without a network: history rows,
// balance answers, the confirmation check, amounts and recipients.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "net/tests/error_text.h"
#include "wallet/account_balance.h"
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

const std::string kMe = "KRD" + std::string(40, 'a');
const std::string kBob = "KRD" + std::string(40, 'b');
const std::string kCarol = "KRD" + std::string(40, 'c');
const std::string kDave = "KRD" + std::string(40, 'd');
// What a row shows of an address: its first 14 characters.
const std::string kMeShown = "KRDaaaaaaaaaaa...";
const std::string kBobShown = "KRDbbbbbbbbbbb...";

const std::string kNotObject = "[json.exception.type_error.306] cannot use value() with ";
const std::string kNotNumber = "[json.exception.type_error.302] type must be number, but is ";
const std::string kNotString = "[json.exception.type_error.302] type must be string, but is ";
std::string missing(const std::string& key) {
  return "[json.exception.out_of_range.403] key '" + key + "' not found";
}

json transfer(const std::string& from, json recipients, double amount, std::int64_t nonce = 1) {
  json t{{"amount", amount}, {"nonce", nonce}};
  if (!from.empty()) t["from_address"] = from;
  if (!recipients.is_null()) t["recipients"] = std::move(recipients);
  return t;
}

json to(const std::string& address, double amount) {
  return json{{"address", address}, {"amount", amount}};
}

TEST(HistoryRowsTest, RowsFromBlockRecords) {
  struct Case {
    const char* what;
    json list;
    std::vector<HistoryRow> rows;
  };
  const double t = 1765800000.25;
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
      {"the address must match byte for byte",
       json::array(
           {{{"miner_address", "KRD" + std::string(40, 'A')}}, {{"miner_address", kMe + " "}}}),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(history_rows(c.list, kMe), c.rows);
  }
}

TEST(HistoryRowsTest, ABadRecordDiscardsTheWholeAnswer) {
  const json good = {{"index", 1}, {"miner_address", kMe}, {"reward", 10}};
  struct Case {
    const char* what;
    json list;
    std::string error;
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_text([&] { history_rows(c.list, kMe); }), c.error);
  }
}

TEST(BalanceUpdateTest, MembersAreReadInOrderUntilTheFirstBadOne) {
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

TEST(ConfirmationTest, TheFirstBlockWithTheSendersNonceConfirms) {
  const json list = json::array({
      5,                                                       // not an object: passed over
      {{"index", 3}, {"transfer", nullptr}},                   // no transfer
      {{"index", 4}},                                          // no transfer
      {{"index", 5}, {"transfer", transfer(kBob, {}, 1, 8)}},  // another sender, same nonce
      {{"index", 6}, {"transfer", transfer(kMe, {}, 1, 7)}},   // an earlier transfer of ours
      {{"index", 9}, {"transfer", transfer(kMe, {}, 1, 8)}},
      {{"index", 10}, {"transfer", transfer(kMe, {}, 1, 8)}},
  });
  EXPECT_EQ(confirming_block(list, kMe, 8), 9);
  EXPECT_EQ(confirming_block(list, kMe, 7), 6);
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

TEST(ConfirmationTest, ALookThatCannotBeReadFails) {
  struct Case {
    const char* what;
    json list;
    std::string error;
  };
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
  EXPECT_EQ(not_confirmed_status(ConfirmationTiming{}.confirmation_limit),
            "still not confirmed after 120s -- check balance later");
  EXPECT_EQ(not_confirmed_status(std::chrono::milliseconds(1500)),
            "still not confirmed after 1.5s -- check balance later");
  EXPECT_EQ(not_confirmed_status(std::chrono::milliseconds(250)),
            "still not confirmed after 0.25s -- check balance later");
}

TEST(AmountTest, TypedAmounts) {
  const std::string kRefused = "must be a finite number above zero";
  struct Case {
    const char* text;
    double amount;      // when no error
    std::string error;  // else
  };
  const Case cases[] = {
      {"1.5", 1.5, ""},      {"  1.5xyz", 1.5, ""},      {"0.99", 0.99, ""},
      {"\t2e-3", 0.002, ""}, {"0x1p-2", 0.25, ""},       {"abc", 0, "stod"},
      {"", 0, "stod"},       {"1e999", 0, "stod"},       {"-1e999", 0, "stod"},
      {"inf", 0, kRefused},  {"-Infinity", 0, kRefused}, {"nan", 0, kRefused},
      {"0", 0, kRefused},    {"-0", 0, kRefused},        {"-1", 0, kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.error.empty()) {
      EXPECT_EQ(parse_amount(c.text), c.amount);
    } else {
      EXPECT_EQ(error_text([&] { parse_amount(c.text); }), c.error);
    }
  }
  EXPECT_EQ(std::string(kInvalidAmountPrefix) + error_text([] { parse_amount("abc"); }),
            "invalid amount: stod");
}

// A wallet file as it is stored: the address with the public key it belongs to.
json wallet_file_of(const std::string& public_key_hex) {
  return json{{"address", address_of_public_key_hex(public_key_hex)},
              {"public_key_hex", public_key_hex}};
}

TEST(RecipientTest, ALocalWalletNameStandsForItsAddress) {
  ScratchDir scratch;
  const std::string dir = scratch / "wallets";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const json bob = wallet_file_of(std::string(64, 'b')),
             dave = wallet_file_of(std::string(64, 'd'));
  const std::string bob_address = bob["address"], dave_address = dave["address"];
  write_file(dir + "/wallet_bob.json", bob.dump(2));
  write_file(dir + "/wallet_.json", dave.dump());
  // A file named after an address does not redirect a transfer typed as that address.
  write_file(dir + "/wallet_" + kCarol + ".json", bob.dump());
  // Reachable only through a name that climbs out of the folder.
  ASSERT_EQ(::mkdir((dir + "/wallet_..").c_str(), 0700), 0);
  write_file(dir + "/wallet_../outside.json", bob.dump());
  write_file(scratch / "wallet_escape.json", bob.dump());

  EXPECT_EQ(resolve_recipient(dir, "bob"), bob_address);
  EXPECT_EQ(resolve_recipient(dir, ""), dave_address);
  EXPECT_EQ(resolve_recipient(dir, kCarol), kCarol);
  EXPECT_EQ(resolve_recipient(dir, kMe), kMe);
  EXPECT_EQ(resolve_recipient(dir, "nobody"), "nobody");
  EXPECT_EQ(resolve_recipient(dir, "Bob"), "Bob");
  EXPECT_EQ(resolve_recipient(dir, "../outside"), "../outside");
  EXPECT_EQ(resolve_recipient(dir, "x/../../escape"), "x/../../escape");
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
  json swapped = bob, bad_key = bob, upper_key = bob, no_key = bob;
  swapped["address"] = kCarol;
  bad_key["public_key_hex"] = std::string(63, 'b');
  upper_key["public_key_hex"] = std::string(64, 'B');
  no_key.erase("public_key_hex");
  const Case cases[] = {
      {"address of another key", swapped},
      {"public key too short", bad_key},
      {"public key in upper case", upper_key},
  };
  const std::string path = scratch / "wallet_bob.json";
  for (const Case& c : cases) {
    write_file(path, c.file.dump());
    EXPECT_EQ(error_text([&] { resolve_recipient(scratch.path, "bob"); }),
              "the wallet file " + path +
                  " states an address that doesn't belong to its public key -- corrupted file?")
        << c.what;
  }
  write_file(path, no_key.dump());
  EXPECT_EQ(error_text([&] { resolve_recipient(scratch.path, "bob"); }), missing("public_key_hex"));
}

TEST(RecipientTest, AnUnreadableLocalWalletIsAnError) {
  ScratchDir scratch;
  write_file(scratch / "wallet_broken.json", "{\"address\": ");
  write_file(scratch / "wallet_numbered.json", R"({"address": 12})");
  write_file(scratch / "wallet_anonymous.json", R"({"name": "anonymous"})");
  EXPECT_EQ(error_text([&] { resolve_recipient(scratch.path, "broken"); }).substr(0, 32),
            "[json.exception.parse_error.101]");
  EXPECT_EQ(error_text([&] { resolve_recipient(scratch.path, "numbered"); }),
            kNotString + "number");
  EXPECT_EQ(error_text([&] { resolve_recipient(scratch.path, "anonymous"); }), missing("address"));
}

}  // namespace
