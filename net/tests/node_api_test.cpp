// The wire contract of the node API: paths, the values read from answers, request bodies.
#include "net/node_api.h"

#include "net/tests/error_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using nlohmann::json;

using test_tls::error_text;

// These are the exact texts of the JSON library's exceptions up to the name of the offending type,
// which each test appends, as in kNotNumber + "boolean". They are compared whole, so a library
// that words a message differently fails these tests even when node_api behaves the same.
const std::string kNotObject = "[json.exception.type_error.306] cannot use value() with ";
const std::string kNotNumber = "[json.exception.type_error.302] type must be number, but is ";
const std::string kNotString = "[json.exception.type_error.302] type must be string, but is ";
const std::string kNotBoolean = "[json.exception.type_error.302] type must be boolean, but is ";
// The full message for a required member that is absent. Tests that expect it mark the members
// that have no default.
std::string missing(const std::string& key) {
  return "[json.exception.out_of_range.403] key '" + key + "' not found";
}

// The base is used as given: it has no trailing slash here, and each function adds its own leading
// one. The address goes into the path or the query unchanged.
TEST(NodePathsTest, PathsAreAppendedToTheBaseAsTheyStand) {
  const std::string base = "https://node.example:8443";
  const std::string address = "KRD0123456789abcdef0123456789abcdef01234567";
  EXPECT_EQ(node_api::work_url(base), base + "/work");
  EXPECT_EQ(node_api::status_url(base), base + "/status");
  EXPECT_EQ(node_api::submit_work_url(base), base + "/submit_work");
  EXPECT_EQ(node_api::balance_url(base, address), base + "/balance/" + address);
  // The limits are part of the contract: 25 records for one address, 500 for the recent list
  // below.
  EXPECT_EQ(node_api::address_history_url(base, address),
            base + "/transactions?address=" + address + "&limit=25");
  EXPECT_EQ(node_api::recent_transactions_url(base), base + "/transactions?limit=500");
  EXPECT_EQ(node_api::submit_transfer_url(base), base + "/submit_transfer");
}

// An integer may arrive as a number or as text, and both forms must give the same value: "42" and
// 42 are both 42.
TEST(MiningApiTest, IntegerOrTextValues) {
  struct Case {
    json value;
    std::optional<std::int64_t> expected;
    std::string error;  // when nothing is expected
  };
  // Text follows std::stoll: leading spaces and a sign are taken and reading stops at the first
  // character that is no digit, so "4x2" gives 4 and "  -7 apples" gives -7. Fractions are cut
  // toward zero, 4.9 to 4 and -4.9 to -4. INT64_MIN as text still fits, while 9223372036854775808
  // is one past the largest value and fails.
  const Case cases[] = {
      {"42", 42, ""},
      {42, 42, ""},
      {"4x2", 4, ""},
      {"  -7 apples", -7, ""},
      {"+5", 5, ""},
      {"-9223372036854775808", INT64_MIN, ""},
      {4.9, 4, ""},
      {-4.9, -4, ""},
      {json(18446744073709551615ull), -1, ""},  // the library's conversion wraps
      {"", std::nullopt, "stoll"},
      {"x42", std::nullopt, "stoll"},
      {"9223372036854775808", std::nullopt, "stoll"},
      {1e300, std::nullopt, "the number 1e+300 is out of range for a 64-bit integer"},
      {true, std::nullopt, kNotNumber + "boolean"},
      {nullptr, std::nullopt, kNotNumber + "null"},
      {json::array({1}), std::nullopt, kNotNumber + "array"},
      {json::object(), std::nullopt, kNotNumber + "object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const json answer{{"index", c.value}};
    if (c.expected) {
      EXPECT_EQ(node_api::get_int_flexible(answer, "index"), *c.expected);
    } else {
      EXPECT_EQ(error_text([&] { node_api::get_int_flexible(answer, "index"); }), c.error);
    }
  }
  // Both failures carry the same text, "stoll", so only the exception type tells text without a
  // number from a number that is too large.
  EXPECT_THROW(node_api::get_int_flexible(json{{"index", ""}}, "index"), std::invalid_argument);
  EXPECT_THROW(node_api::get_int_flexible(json{{"index", "99999999999999999999"}}, "index"),
               std::out_of_range);
  // An absent member is an error here, not zero; compare block_index, which falls back to 0.
  EXPECT_EQ(error_text([] { node_api::get_int_flexible(json::object(), "index"); }),
            missing("index"));
}

// Targets are 256-bit, given as a number or as decimal text.
TEST(MiningApiTest, DecimalTargets) {
  const std::string max_text =
      "115792089237316195423570985008687907853269984665640564039457584007913129639935";
  // Ten times the largest value wraps modulo 2^256: (2^256 - 1) * 10 leaves 2^256 - 10, which is
  // the maximum less 9. The limb is all ones, so taking 9 from it needs no borrow from the others.
  U256 max_times_ten = u256_max();
  max_times_ten.limbs[0] -= 9;
  struct Case {
    json value;
    U256 expected;
  };
  // In text only the digits count: "-12.5e3" is read as 1, 2, 5, 3 and gives 1253, with sign,
  // point and exponent skipped. A JSON number is cut to an integer first, so 12.7 gives 12 and not
  // 127, and -5 gives 5. One digit more than the maximum wraps instead of failing.
  const Case cases[] = {
      {"1000", u256_from_uint64(1000)},    {1000, u256_from_uint64(1000)},
      {"-12.5e3", u256_from_uint64(1253)}, {-5, u256_from_uint64(5)},
      {12.7, u256_from_uint64(12)},        {max_text, u256_max()},
      {max_text + "0", max_times_ten},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_api::decimal_target(c.value), c.expected) << c.value.dump();
  }
  // A boolean is refused here, although read_blocks_mined takes true as 1.
  EXPECT_EQ(error_text([] { node_api::decimal_target(json(false)); }), kNotNumber + "boolean");
}

// An absent member means no work, but one that is present must be a real boolean: 1 and "true" are
// errors rather than a yes.
TEST(MiningApiTest, WorkAvailability) {
  EXPECT_FALSE(node_api::work_available(json{{"available", false}}));
  EXPECT_FALSE(node_api::work_available(json::object()));
  EXPECT_TRUE(node_api::work_available(json{{"available", true}, {"index", 3}}));
  EXPECT_EQ(error_text([] {
              node_api::work_available(json{{"available", 1}});
            }),
            kNotBoolean + "number");
  EXPECT_EQ(error_text([] {
              node_api::work_available(json{{"available", "true"}});
            }),
            kNotBoolean + "string");
  // The default for an absent member applies to objects only; an array throws.
  EXPECT_EQ(error_text([] { node_api::work_available(json::array()); }), kNotObject + "array");
}

// The tip hash has no default. A status without it, or with a number in its place, throws, so a
// caller never goes on with an empty hash.
TEST(MiningApiTest, StatusTipHash) {
  EXPECT_EQ(node_api::read_tip_hash(json{{"tip_hash", "00ab"}, {"height", 9}}), "00ab");
  EXPECT_EQ(error_text([] { node_api::read_tip_hash(json{{"height", 9}}); }), missing("tip_hash"));
  EXPECT_EQ(error_text([] {
              node_api::read_tip_hash(json{{"tip_hash", 12}});
            }),
            kNotString + "number");
}

// Peers are read from whatever shape the member has, and entries that do not fit are passed over
// without an error. Order and duplicates are kept; removing duplicates is left to add_new_peers.
TEST(MiningApiTest, StatusPeersInEveryShape) {
  using Peers = std::vector<std::string>;
  struct Case {
    const char* shape;
    json status;
    Peers expected;
  };
  const Case cases[] = {
      {"array",
       {{"tip_hash", "t"}, {"peers", {"https://a", 7, "http://b", "https://a"}}},
       Peers{"https://a", "https://a"}},
      {"object: values in key order",
       {{"tip_hash", "t"}, {"peers", {{"z", "https://first"}, {"a", "https://second"}}}},
       Peers{"https://second", "https://first"}},
      {"single text", {{"tip_hash", "t"}, {"peers", "https://only"}}, Peers{"https://only"}},
      {"single other value", {{"tip_hash", "t"}, {"peers", 5}}, Peers{}},
      {"null", {{"tip_hash", "t"}, {"peers", nullptr}}, Peers{}},
      {"absent", {{"tip_hash", "t"}}, Peers{}},
      {"case and nesting",
       {{"tip_hash", "t"},
        {"peers", {"HTTPS://upper", json::array({"https://nested"}), "https://x"}}},
       Peers{"https://x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_api::https_peers(c.status), c.expected) << c.shape;
  }
}

TEST(MiningApiTest, NewPeersAreAppendedOnce) {
  node_api::NodeList list({"https://seed", "https://a2"});
  const json status{{"tip_hash", "t"},
                    {"peers", {"https://a", 7, "http://b", "https://a", "https://seed"}}};
  EXPECT_EQ(node_api::add_new_peers(list, status, 64), 1u);
  EXPECT_EQ(list.nodes, (std::vector<std::string>{"https://seed", "https://a2", "https://a"}));
  // The same status again adds nothing, so a node may be asked repeatedly without the list
  // growing.
  EXPECT_EQ(node_api::add_new_peers(list, status, 64), 0u);
  EXPECT_EQ(list.nodes.size(), 3u);
}

// One answer may name any number of peers, some made to be printed on the user's terminal.
TEST(MiningApiTest, PeerAdoptionIsCappedAndStopsOnRequest) {
  // Far more distinct peers than the cap, so that the cap alone decides how many are taken.
  json peers = json::array();
  for (int i = 0; i < 5000; ++i) peers.push_back("https://peer" + std::to_string(i));
  const json flood{{"tip_hash", "t"}, {"peers", peers}};

  node_api::NodeList list({"https://seed"});
  // The cap counts adopted peers and not the seed: 1 + 64 gives 65 nodes. They are taken in the
  // order of the answer, peer0 to peer63.
  EXPECT_EQ(node_api::add_new_peers(list, flood, 64), 64u);
  EXPECT_EQ(list.nodes.size(), 65u);
  EXPECT_EQ(list.nodes.back(), "https://peer63");
  // The cap holds over the run, not per answer.
  EXPECT_EQ(node_api::add_new_peers(list, {{"peers", {"https://late"}}}, 64), 0u);

  // With the stop flag already set, nothing is adopted even though the list has room for 64.
  node_api::NodeList stopping({"https://seed"});
  const std::atomic<bool> stop{true};
  EXPECT_EQ(node_api::add_new_peers(stopping, flood, 64, &stop), 0u);
  EXPECT_EQ(stopping.nodes.size(), 1u);

  // Refused are an entry with an escape byte, one with a control character encoded as two UTF-8
  // bytes, and one of 308 characters. Good entries stand at both ends, which shows that a bad one
  // is skipped and does not end the walk. The second literal is split before "2J" because a hex
  // escape takes every hex digit that follows, and the 2 would become part of it.
  const json odd{{"peers",
                  {"https://ok", "https://\x1b[2Jfake",
                   "https://\xc2\x9b"
                   "2J",
                   "https://" + std::string(300, 'a'), "https://ok2"}}};
  node_api::NodeList filtered;
  node_api::add_new_peers(filtered, odd, 64);
  EXPECT_EQ(filtered.nodes, (std::vector<std::string>{"https://ok", "https://ok2"}));
}

// The nonce uses the whole unsigned 64-bit range, so the largest value is tested. The text has its
// members in key order, as the library's objects are sorted.
TEST(MiningApiTest, SubmitWorkBody) {
  const json body = node_api::submit_work_body("KRDme", "ab12", 18446744073709551615ull, "c2ln");
  EXPECT_EQ(body.dump(),
            R"({"miner_address":"KRDme","miner_pubkey":"ab12","nonce":18446744073709551615,)"
            R"("signature":"c2ln"})");
  // The number must be held as unsigned; held as signed, this value would be -1.
  EXPECT_TRUE(body["nonce"].is_number_unsigned());
}

// The outcome is decided in order: block_found, then accepted, else rejected. Only a rejection
// reads the reason.
TEST(MiningApiTest, SubmitWorkAnswers) {
  using node_api::ShareOutcome;
  struct Case {
    json answer;
    ShareOutcome outcome;
    std::string reason;
  };
  // A rejection without a reason reads "unknown". In the last case the escape byte becomes "?",
  // and the text is cut to 200 characters before "..." is added: "?[2Kaccepted" is 12 long, so 188
  // exclamation marks remain.
  const Case cases[] = {
      {json::object(), ShareOutcome::rejected, "unknown"},
      {{{"accepted", false}, {"reason", "stale job"}}, ShareOutcome::rejected, "stale job"},
      {{{"accepted", true}}, ShareOutcome::accepted, ""},
      {{{"accepted", true}, {"reason", 5}}, ShareOutcome::accepted, ""},  // reason not read
      {{{"block_found", true}}, ShareOutcome::block_found, ""},
      {{{"block_found", true}, {"accepted", true}}, ShareOutcome::block_found, ""},
      {{{"block_found", false}, {"accepted", true}}, ShareOutcome::accepted, ""},
      {{{"reason", "\x1b[2Kaccepted" + std::string(500, '!')}},
       ShareOutcome::rejected,
       "?[2Kaccepted" + std::string(200 - 12, '!') + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.dump());
    const node_api::SubmitWorkAnswer read = node_api::read_submit_work_answer(c.answer);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.reason, c.reason);
  }
  // A flag of the wrong type throws; it is not taken as false, which would report a rejection the
  // node never gave.
  EXPECT_EQ(error_text([] {
              node_api::read_submit_work_answer(json{{"block_found", "yes"}});
            }),
            kNotBoolean + "string");
  // The same number 5 that passes unread in an accepted answer is an error here, because this
  // answer is a rejection and its reason is needed.
  EXPECT_EQ(error_text([] {
              node_api::read_submit_work_answer(json{{"reason", 5}});
            }),
            kNotString + "number");
  EXPECT_EQ(error_text([] { node_api::read_submit_work_answer(json("ok")); }),
            kNotObject + "string");
}

// One answer with every member and one with only the required ones, to show which readers have a
// default.
TEST(AccountApiTest, BalanceMembersAndTheirDefaults) {
  const json full{{"balance", 12.5},
                  {"spendable_balance", 10},
                  {"nonce", 7},
                  {"blocks_mined", 12.9},
                  {"token", "tKRDN"}};
  EXPECT_EQ(node_api::read_balance(full), 12.5);
  // The second argument is only a fallback: the member's 10 wins over 12.5.
  EXPECT_EQ(node_api::read_spendable_balance(full, 12.5), 10.0);
  EXPECT_EQ(node_api::read_account_nonce(full), 7);
  EXPECT_EQ(node_api::read_blocks_mined(full), 12);
  EXPECT_EQ(node_api::read_token(full), "tKRDN");

  const json bare{{"balance", 3}, {"nonce", 0}, {"blocks_mined", 0}};
  EXPECT_EQ(node_api::read_balance(bare), 3.0);
  // Without the member, the spendable balance is the total the caller passes in.
  EXPECT_EQ(node_api::read_spendable_balance(bare, 3.0), 3.0);
  EXPECT_EQ(node_api::read_token(bare), "KRDN");
  // The token is cleaned like a reason but cut at 16 characters: both control bytes become "?",
  // "?]0;owned?" takes 10, "KRDN-a" the other 6, and "..." follows.
  EXPECT_EQ(node_api::read_token({{"token", "\x1b]0;owned\x07KRDN-and-much-more"}}),
            "?]0;owned?KRDN-a...");
}

// The count is a 32-bit integer, and a value outside that range is an error instead of wrapping.
TEST(AccountApiTest, BlocksMinedConversions) {
  struct Case {
    json value;
    std::optional<std::int32_t> expected;
    std::string error;
  };
  // Fractions are cut toward zero and booleans count as 1 and 0, but text is refused, unlike in
  // get_int_flexible. 2147483647 is the last value that fits. The message shows the number as JSON
  // prints it, so the floating-point 1e12 appears with ".0" and the integer 2147483648 without.
  const Case cases[] = {
      {12.9, 12, ""},
      {-3.7, -3, ""},
      {true, 1, ""},
      {false, 0, ""},
      {2147483647, 2147483647, ""},
      {"3", std::nullopt, kNotNumber + "string"},
      {nullptr, std::nullopt, kNotNumber + "null"},
      {1e12, std::nullopt, "the number 1000000000000.0 is out of range for a 32-bit integer"},
      {2147483648ll, std::nullopt, "the number 2147483648 is out of range for a 32-bit integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const json answer{{"blocks_mined", c.value}};
    if (c.expected) {
      EXPECT_EQ(node_api::read_blocks_mined(answer), *c.expected);
    } else {
      EXPECT_EQ(error_text([&] { node_api::read_blocks_mined(answer); }), c.error);
    }
  }
}

// Several members are wrong at once, yet each reader reports only the one it reads.
TEST(AccountApiTest, BalanceErrorsNameTheMember) {
  const json answer{{"balance", "1"}, {"token", 5}, {"nonce", 7.9}, {"spendable_balance", true}};
  EXPECT_EQ(error_text([&] { node_api::read_balance(answer); }), kNotNumber + "string");
  EXPECT_EQ(error_text([&] { node_api::read_balance(json::object()); }), missing("balance"));
  // The fallback covers an absent member, not one of the wrong type.
  EXPECT_EQ(error_text([&] { node_api::read_spendable_balance(answer, 1.0); }),
            kNotNumber + "boolean");
  EXPECT_EQ(error_text([&] { node_api::read_token(answer); }), kNotString + "number");
  // A fractional nonce is no error: 7.9 is cut to 7.
  EXPECT_EQ(node_api::read_account_nonce(answer), 7);
  EXPECT_EQ(error_text([&] { node_api::read_account_nonce(json::object()); }), missing("nonce"));
  EXPECT_EQ(error_text([&] { node_api::read_blocks_mined(json::object()); }),
            missing("blocks_mined"));
}

// The shape of the list is not checked: null gives no records, and a single value counts as one
// record.
TEST(AccountApiTest, TransactionListsAreWalkedLikeAnyJsonValue) {
  struct Case {
    const char* shape;
    json list;
    std::vector<json> expected;
  };
  const Case cases[] = {
      {"empty array", json::array(), {}},
      {"null", nullptr, {}},
      {"array", json::array({{{"index", 1}}, {{"index", 2}}}), {{{"index", 1}}, {{"index", 2}}}},
      {"object: values in key order", {{"b", 2}, {"a", 1}}, {1, 2}},
      {"single value", 5, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    std::vector<json> walked;
    // The records come as pointers, so their values are copied out to be compared with the
    // expected ones.
    for (const json* record : node_api::block_records(c.list)) walked.push_back(*record);
    EXPECT_EQ(walked, c.expected);
  }
}

// A complete record first, then an empty one for the defaults, then a record that is no object.
TEST(AccountApiTest, BlockRecordMembers) {
  const json mined{{"index", 41},
                   {"timestamp", 1718000000.25},
                   {"miner_address", "KRDminer"},
                   {"reward", 50},
                   {"transfer", nullptr}};
  EXPECT_EQ(node_api::block_index(mined), 41);
  // The two index readers agree when the member is there and part when it is not: block_index
  // gives 0, required_block_index throws.
  EXPECT_EQ(node_api::required_block_index(mined), 41);
  EXPECT_EQ(node_api::block_timestamp(mined), 1718000000.25);
  EXPECT_EQ(node_api::block_miner_address(mined), "KRDminer");
  EXPECT_EQ(node_api::block_reward(mined), 50.0);
  EXPECT_EQ(node_api::block_transfer(mined), nullptr);  // null: a block without transfer

  const json empty = json::object();
  EXPECT_EQ(node_api::block_index(empty), 0);
  EXPECT_EQ(node_api::block_timestamp(empty), 0.0);
  EXPECT_EQ(node_api::block_miner_address(empty), "");
  EXPECT_EQ(node_api::block_reward(empty), 0.0);
  EXPECT_EQ(node_api::block_transfer(empty), nullptr);
  EXPECT_EQ(error_text([&] { node_api::required_block_index(empty); }), missing("index"));

  // Defaults stand in for absent members of an object only. Here even block_transfer, which gives
  // null for an absent transfer, throws.
  const json number = 7;  // a record that is not an object
  EXPECT_EQ(error_text([&] { node_api::block_timestamp(number); }), kNotObject + "number");
  EXPECT_EQ(error_text([&] { node_api::block_transfer(number); }), kNotObject + "number");
  // Text is not converted here, although get_int_flexible reads the same member from text.
  EXPECT_EQ(error_text([&] {
              node_api::block_index(json{{"index", "3"}});
            }),
            kNotNumber + "string");
}

// The readers work in steps: block_transfer finds the transfer in the record, transfer_recipients
// finds the list in that, and the recipient readers take one element.
TEST(AccountApiTest, TransferAndRecipientMembers) {
  const json record{{"transfer",
                     {{"from_address", "KRDfrom"},
                      {"amount", 2.51},
                      {"nonce", 4},
                      {"recipients", {{{"address", "KRDto"}, {"amount", 2.5}}, json::object()}}}}};
  const json* transfer = node_api::block_transfer(record);
  // ASSERT ends the test here, as the lines below dereference the pointer; EXPECT would go on and
  // crash.
  ASSERT_NE(transfer, nullptr);
  EXPECT_EQ(node_api::transfer_from_address(*transfer), "KRDfrom");
  EXPECT_EQ(node_api::transfer_amount(*transfer), 2.51);
  EXPECT_EQ(node_api::transfer_nonce(*transfer), 4);
  const json* recipients = node_api::transfer_recipients(*transfer);
  ASSERT_NE(recipients, nullptr);
  ASSERT_EQ(recipients->size(), 2u);
  EXPECT_EQ(node_api::recipient_address((*recipients)[0]), "KRDto");
  EXPECT_EQ(node_api::recipient_amount((*recipients)[0]), 2.5);
  // The second recipient is an empty object and reads as an empty address and amount 0.
  EXPECT_EQ(node_api::recipient_address((*recipients)[1]), "");
  EXPECT_EQ(node_api::recipient_amount((*recipients)[1]), 0.0);

  const json bare = json::object();
  EXPECT_EQ(node_api::transfer_from_address(bare), "");
  EXPECT_EQ(node_api::transfer_amount(bare), 0.0);
  EXPECT_EQ(node_api::transfer_recipients(bare), nullptr);
  // Recipients that are not a list give null just as absent ones do, so one null check covers
  // both.
  EXPECT_EQ(node_api::transfer_recipients(json{{"recipients", "KRDto"}}), nullptr);
  // The nonce is the one transfer member read here that has no default.
  EXPECT_EQ(error_text([&] { node_api::transfer_nonce(bare); }), missing("nonce"));

  // block_transfer hands back anything but null, whatever its type; the error comes when a member
  // of it is read.
  const json odd_record{{"transfer", "not an object"}};
  const json* odd = node_api::block_transfer(odd_record);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(error_text([&] { node_api::transfer_from_address(*odd); }), kNotObject + "string");
  EXPECT_EQ(error_text([&] { node_api::recipient_address(json(3)); }), kNotObject + "number");
}

// The body must carry exactly the values that were signed, plus the public key and the signature.
TEST(AccountApiTest, SubmitTransferBodyCarriesTheSignedValues) {
  canonical_json::TransferPayload payload;
  payload.fee = node_api::kTransferFee;
  payload.from_address = "KRDfrom";
  payload.nonce = 12;
  // 0.1 + 0.2 is not the double nearest to 0.3 and needs 17 digits, 0.30000000000000004, to be
  // read back unchanged. Shorter printing would alter the amount.
  payload.recipients = {{"KRDto", 0.1 + 0.2}};
  payload.timestamp = 1718000000.123456;

  const json body = node_api::submit_transfer_body(payload, "ab12", "c2ln");
  EXPECT_EQ(body.dump(),
            R"({"fee":0.01,"from_address":"KRDfrom","nonce":12,)"
            R"("recipients":[{"address":"KRDto","amount":0.30000000000000004}],)"
            R"("sender_pubkey":"ab12","signature":"c2ln","timestamp":1718000000.123456})");

  // A node rebuilds the signed text from the body it received, byte for byte.
  const json received = json::parse(body.dump());
  canonical_json::TransferPayload rebuilt;
  rebuilt.fee = received["fee"].get<double>();
  rebuilt.from_address = received["from_address"].get<std::string>();
  rebuilt.nonce = received["nonce"].get<std::int64_t>();
  // The recipients keep their order in the JSON array, and the signed text depends on it.
  for (const json& r : received["recipients"]) {
    rebuilt.recipients.push_back({r["address"].get<std::string>(), r["amount"].get<double>()});
  }
  rebuilt.timestamp = received["timestamp"].get<double>();
  // Equal text shows that no double changed on its way through JSON; one changed digit would make
  // the node check the signature against other text.
  EXPECT_EQ(canonical_json::serialize(rebuilt), canonical_json::serialize(payload));
}

TEST(AccountApiTest, SubmitTransferAnswers) {
  struct Case {
    json answer;
    bool accepted;
    std::string reason;
  };
  // The newline is replaced as well as the escape bytes, so a reason stays on one line. The
  // visible part up to the replaced newline is 30 characters, which leaves 170 spaces before the
  // cut at 200.
  const Case cases[] = {
      {json::object(), false, "unknown"},
      {{{"accepted", false}, {"reason", "nonce already used"}}, false, "nonce already used"},
      {{{"accepted", true}, {"reason", 1}}, true, ""},
      {{{"reason", "\x1b[1A\x1b[2KCONFIRMED in block #9\n" + std::string(9000, ' ')}},
       false,
       "?[1A?[2KCONFIRMED in block #9?" + std::string(200 - 30, ' ') + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.dump());
    const node_api::SubmitTransferAnswer read = node_api::read_submit_transfer_answer(c.answer);
    EXPECT_EQ(read.accepted, c.accepted);
    EXPECT_EQ(read.reason, c.reason);
  }
  // As with work answers, a flag that is no boolean throws instead of counting as a refusal.
  EXPECT_EQ(error_text([] {
              node_api::read_submit_transfer_answer(json{{"accepted", "yes"}});
            }),
            kNotBoolean + "string");
}

}  // namespace
