// Balance, history and transfers against a real HTTPS node on 127.0.0.1 that answers as the
// test tells it and checks what a real node checks of a transfer: the signature over the
// canonical text rebuilt from the posted body, the sender's key and the nonce.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "net/canonical_json.h"
#include "net/tests/error_text.h"
#include "net/tests/https_test_server.h"
#include "net/tests/test_environment.h"
#include "wallet/account_balance.h"
#include "wallet/account_history.h"
#include "wallet/keys.h"
#include "wallet/tests/test_support.h"
#include "wallet/transfer.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Well formed as an address but with no key behind it, which is enough for a recipient: the test
// node checks the sender's key alone.
const std::string kBob = "KRD" + std::string(40, 'b');
// Short enough for tests, long enough for a look at the blocks to finish within one interval.
const ConfirmationTiming kQuick{50ms, 1500ms};

// Makes a wallet with a new Ed25519 key whose address and public key hex both come from the same
// raw bytes, so that `signature_problem` can match the sender to the key. The deleter frees the
// key when its last holder lets go.
Wallet fresh_wallet() {
  std::shared_ptr<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
  unsigned char raw[32];
  std::size_t length = sizeof raw;
  // `length` goes in as the room in `raw` and comes back as the bytes written. The null test comes
  // first so that a failed key generation never reaches the call.
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw, &length) != 1)
    throw std::runtime_error("test key");
  return Wallet{key, derive_address(raw), to_hex(raw, sizeof raw)};
}

// Why a node would refuse this body's signature, or "" when it verifies.
std::string signature_problem(const json& body) {
  // The signed text is rebuilt from the posted values instead of being taken from the client. A
  // nonce signed as 7 but posted as 8, for example, gives another text, and the signature no
  // longer verifies.
  canonical_json::TransferPayload payload;
  payload.fee = body.at("fee").get<double>();
  payload.from_address = body.at("from_address").get<std::string>();
  payload.nonce = body.at("nonce").get<std::int64_t>();
  for (const json& r : body.at("recipients"))
    payload.recipients.push_back(
        {r.at("address").get<std::string>(), r.at("amount").get<double>()});
  payload.timestamp = body.at("timestamp").get<double>();
  const std::string text = canonical_json::serialize(payload);

  const std::vector<unsigned char> raw = from_hex(body.at("sender_pubkey").get<std::string>());
  // The calls below get a bare pointer without a length, so the size has to be checked before
  // them.
  if (raw.size() != 32) return "public key is not 32 bytes";
  // Ties the key to the sender. Without this, a correct signature by some other key would pass for
  // a transfer out of `from_address`.
  if (derive_address(raw.data()) != payload.from_address) return "sender is not the key's address";
  if (!signature_verifies(raw.data(), text, body.at("signature").get<std::string>()))
    return "signature does not verify";
  return "";
}

// The node. Tests set what it answers before they call; handlers run on the server's threads.
struct TestNode {
  // Must stay ahead of `server` and `trust`: members are initialised in the order of declaration,
  // and both are built from this certificate authority.
  test_tls::TestCa ca = test_tls::make_test_ca("Kordan account test CA");
  test_tls::HttpsTestServer server{test_tls::issue_server_identity(ca)};
  test_tls::ScopedTestRoots trust{ca.certificate_pem};

  std::mutex mutex;
  // Stays JSON null, sent as the text `null`, until a test assigns it, so tests that ask for a
  // balance set it first.
  json balance_answer;
  json history_answer = json::array();
  int submit_status = 200;
  json submit_answer = {{"accepted", true}};
  // The answer to the n-th look at the recent blocks (n from 1); by default an empty list.
  std::function<json(int)> recent_blocks = [](int) { return json::array(); };
  // Applies to looks at the recent blocks; history queries on the same path return before it is
  // used.
  int recent_status = 200;

  std::vector<std::string> balance_paths, history_queries;
  std::vector<json> posted;
  std::vector<std::string> posted_problems;
  int looks = 0;

  // What the handlers recorded, read under their lock: the answer reaching the client does not
  // order the handler's writes before the test's reads as far as a race detector can see.
  // Handlers stop before the fields they write are destroyed (the server is declared first, so
  // it would otherwise go last).
  ~TestNode() {
    // `stop()` has to come before the join: the thread being joined runs the server and would
    // otherwise go on serving.
    server.http.stop();
    if (server.thread.joinable()) server.thread.join();
  }

  // Returns a copy made under the lock, so a test can index or compare the result after the mutex
  // is released while handlers may still be writing. Never call it from `recent_blocks`, which
  // already runs under this mutex: the second lock would deadlock.
  template <class T>
  T seen(const T& field) {
    std::lock_guard lock(mutex);
    return field;
  }

  // Registers the handlers before the server starts, so no request can meet a missing route. They
  // capture `this`, so the node has to stay where it was built; the mutex member already rules out
  // copying and moving.
  TestNode() {
    auto& http = server.http;
    http.Get(R"(/balance/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      balance_paths.push_back(req.path);
      res.set_content(balance_answer.dump(), "application/json");
    });
    http.Get("/transactions", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // One path serves two callers: with an `address` parameter it is a history query, without
      // one it is a look by a transfer waiting for confirmation. The early return keeps history
      // queries out of `looks`.
      if (req.has_param("address")) {
        history_queries.push_back(req.get_param_value("address") + " " +
                                  req.get_param_value("limit"));
        res.set_content(history_answer.dump(), "application/json");
        return;
      }
      // Counted before the answer is made, so `recent_blocks` sees 1 on the first look.
      ++looks;
      // A wrong limit is recorded as a test failure, but the look is still answered, so the
      // transfer under test runs on to its normal end.
      EXPECT_EQ(req.get_param_value("limit"), "500");
      res.status = recent_status;
      res.set_content(recent_blocks(looks).dump(), "application/json");
    });
    http.Post("/submit_transfer", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const json body = json::parse(req.body);
      posted.push_back(body);
      // Recorded at the same index as the body in `posted`, and kept as text so that the test can
      // show the reason.
      posted_problems.push_back(signature_problem(body));
      res.status = submit_status;
      // With a status other than 200 the body is this plain text and `submit_answer` is ignored.
      // The case with status 400 expects the text in the transfer's status line.
      res.set_content(submit_status == 200 ? submit_answer.dump() : "nonce already used",
                      submit_status == 200 ? "application/json" : "text/plain");
    });
    server.start();
  }

  std::string url() const { return server.base_url(); }
};

// A base URL on which nothing answers: a port bound but not listening refuses connections.
struct DeadNode {
  // Kept open for the object's whole life: holding the port stops another program from taking it
  // and answering there.
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  std::string url;
  DeadNode() {
    // The zeroed port asks the system to pick a free one; `getsockname` then writes the chosen
    // port back into `address` for the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (sock < 0 || ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no free port");
    url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~DeadNode() { ::close(sock); }
};

const std::string kConnectionRefused = "HTTP request failed: Couldn't connect to server";

// One transfer, its status lines collected in order.
struct Sent {
  TransferOutcome outcome;
  std::vector<std::string> statuses;
};

// Runs a whole transfer to kBob and returns when it ends. The callback writes to the local `sent`,
// so it must not be called after `run_transfer` returns. The default stop token has no source
// behind it and therefore never asks for a stop.
Sent send(const std::string& node, const Wallet& wallet, double amount,
          const ConfirmationTiming& timing = kQuick, std::stop_token stop = {}) {
  Sent sent;
  sent.outcome = run_transfer(
      node, wallet, kBob, amount, [&](const std::string& s) { sent.statuses.push_back(s); }, stop,
      timing);
  return sent;
}

// Builds a block that holds one transfer to kBob. The sender and the nonce are what tests vary to
// make it match or miss; the amounts are fixed, with 1.01 being the 1 that kBob gets plus 0.01. A
// transfer of 0.99 is still expected to be confirmed by such a block, so the amount plays no part
// in the match.
json block_with_transfer(std::int64_t index, const std::string& from, std::int64_t nonce) {
  return {{"index", index},
          {"timestamp", 1765800000.5},
          {"miner_address", kBob},
          {"reward", 10.01},
          {"transfer",
           {{"from_address", from},
            {"nonce", nonce},
            {"amount", 1.01},
            {"recipients", json::array({{{"address", kBob}, {"amount", 1}}})}}}};
}

const std::string kAccepted = "accepted into mempool, waiting for confirmation...";

TEST(AccountNodeTest, BalanceAndHistoryOfTheAddress) {
  TestNode node;
  const std::string me = "KRD" + std::string(40, 'e');
  node.balance_answer = {
      {"balance", 25.5}, {"spendable_balance", 20}, {"nonce", 3}, {"blocks_mined", 2}};
  // The first record has no transfer and names `me` as miner, so it should read as a mined block.
  // The second was mined by kBob but carries a transfer from `me`, so it should read as sent.
  node.history_answer = json::array(
      {{{"index", 12}, {"timestamp", 1765800000.5}, {"miner_address", me}, {"reward", 10}},
       block_with_transfer(13, me, 3)});

  const BalanceUpdate update = fetch_balance(node.url(), me);
  EXPECT_EQ(update.error, "");
  EXPECT_EQ(update.balance, 25.5);
  EXPECT_EQ(update.spendable_balance, 20);
  EXPECT_EQ(update.nonce, 3);
  EXPECT_EQ(update.blocks_mined, 2);
  // The answer above names no token, so this is the value used when the node leaves it out.
  EXPECT_EQ(update.token, "KRDN");

  const std::vector<HistoryRow> rows = fetch_history(node.url(), me);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "Mined block #12");
  EXPECT_EQ(rows[1].label, "Sent");
  EXPECT_EQ(rows[1].detail, "to KRDbbbbbbbbbbb...");
  // Money going out is negative and is the transfer's full 1.01, not the 1 that the recipient
  // gets.
  EXPECT_EQ(rows[1].amount, -1.01);

  EXPECT_EQ(node.seen(node.balance_paths), std::vector<std::string>{"/balance/" + me});
  // The 25 is the limit that `fetch_history` asks for when the caller gives none.
  EXPECT_EQ(node.seen(node.history_queries), std::vector<std::string>{me + " 25"});
}

TEST(AccountNodeTest, NodeFailuresAreShownAsTheirMessages) {
  DeadNode dead;
  // The two calls report failure differently: `fetch_balance` returns the message in `error`,
  // while `fetch_history` throws it.
  EXPECT_EQ(fetch_balance(dead.url, kBob).error, kConnectionRefused);
  EXPECT_EQ(test_tls::error_text([&] { fetch_history(dead.url, kBob); }), kConnectionRefused);

  TestNode node;
  node.balance_answer = {{"balance", 1}};  // no nonce
  // One bad record fails the whole history: the call throws instead of returning the row before
  // it.
  node.history_answer = json::array({{{"index", 1}}, "not a record"});
  const BalanceUpdate update = fetch_balance(node.url(), kBob);
  // What was read before the failure is kept, so a caller has to look at `error` before relying on
  // the other fields.
  EXPECT_EQ(update.balance, 1);
  EXPECT_EQ(update.error, "[json.exception.out_of_range.403] key 'nonce' not found");
  EXPECT_EQ(test_tls::error_text([&] { fetch_history(node.url(), kBob); }),
            "[json.exception.type_error.306] cannot use value() with string");
}

TEST(TransferTest, AcceptedThenConfirmedOnTheSecondLook) {
  TestNode node;
  const Wallet wallet = fresh_wallet();
  node.balance_answer = {{"balance", 5}, {"spendable_balance", 1.0}, {"nonce", 7}};
  // The first look finds just the older nonce 6 and must not confirm. The second adds block 41
  // with nonce 7, the nonce of this transfer, and ends the watch.
  node.recent_blocks = [&](int look) {
    json blocks = json::array({block_with_transfer(40, wallet.address, 6)});  // an older one
    if (look >= 2) blocks.push_back(block_with_transfer(41, wallet.address, 7));
    return blocks;
  };

  // The clock is read before and after the call, so the posted timestamp can be checked against a
  // range without knowing its exact value.
  const double before =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const Sent sent = send(node.url(), wallet, 0.99);  // 0.99 + 0.01 equals the spendable 1.0
  const double after =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();

  EXPECT_EQ(sent.outcome, TransferOutcome::confirmed);
  EXPECT_EQ(sent.statuses, (std::vector<std::string>{kAccepted, "CONFIRMED in block #41"}));
  EXPECT_EQ(node.seen(node.looks), 2);
  // ASSERT instead of EXPECT: with nothing posted, the `[0]` below would read past the end of an
  // empty vector.
  ASSERT_EQ(node.seen(node.posted).size(), 1u);
  EXPECT_EQ(node.seen(node.posted_problems)[0], "");
  const json body = node.seen(node.posted)[0];
  // The seven are the six checked below and the signature. An extra member would not be covered by
  // the signed text, so the count has to be exact.
  EXPECT_EQ(body.size(), 7u);
  EXPECT_EQ(body["fee"], 0.01);
  EXPECT_EQ(body["from_address"], wallet.address);
  EXPECT_EQ(body["nonce"], 7);  // as the node gave it, not one more
  EXPECT_EQ(body["recipients"], json::array({{{"address", kBob}, {"amount", 0.99}}}));
  EXPECT_EQ(body["sender_pubkey"], wallet.public_key_hex);
  EXPECT_TRUE(body["timestamp"].is_number_float());
  // A millisecond of slack on both sides allows for rounding of the timestamp.
  EXPECT_GE(body["timestamp"].get<double>(), before - 0.001);
  EXPECT_LE(body["timestamp"].get<double>(), after + 0.001);
}

TEST(TransferTest, TheSpendableCheckIsStrict) {
  struct Case {
    const char* what;
    json balance_answer;
    double amount;
    bool posted;
  };
  // The fee of 0.01 is added before comparing: 0.99 + 0.01 = 1.0 passes against 1.0, while 0.995 +
  // 0.01 = 1.005 does not. The last case has a spendable balance of 0, which must count as a real
  // limit and not as a missing value that falls back to the 50.
  const Case cases[] = {
      {"amount plus fee equal to the spendable balance",
       {{"balance", 5}, {"spendable_balance", 1.0}, {"nonce", 1}},
       0.99,
       true},
      {"amount plus fee above it",
       {{"balance", 5}, {"spendable_balance", 1.0}, {"nonce", 1}},
       0.995,
       false},
      {"without a spendable balance the balance counts",
       {{"balance", 1.0}, {"nonce", 1}},
       0.99,
       true},
      {"... and limits", {{"balance", 1.0}, {"nonce", 1}}, 1.0, false},
      {"the spendable balance limits even below the balance",
       {{"balance", 50}, {"spendable_balance", 0}, {"nonce", 1}},
       0.5,
       false},
  };
  const Wallet wallet = fresh_wallet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new node for each case starts `posted` at empty, so the count below belongs to this case
    // alone.
    TestNode node;
    node.balance_answer = c.balance_answer;
    // The nonce 1 is the one in all the balance answers above, so a transfer that gets posted is
    // confirmed by the first look.
    node.recent_blocks = [&](int) {
      return json::array({block_with_transfer(2, wallet.address, 1)});
    };
    const Sent sent = send(node.url(), wallet, c.amount);
    EXPECT_EQ(node.seen(node.posted).size(), c.posted ? 1u : 0u);
    if (c.posted) {
      EXPECT_EQ(sent.statuses, (std::vector<std::string>{kAccepted, "CONFIRMED in block #2"}));
    } else {
      EXPECT_EQ(sent.outcome, TransferOutcome::insufficient_balance);
      EXPECT_EQ(sent.statuses, std::vector<std::string>{"insufficient spendable balance"});
    }
  }
}

TEST(TransferTest, RefusalsAndFailuresEndTheTransfer) {
  const Wallet wallet = fresh_wallet();
  // There is no spendable balance here, so the 10 counts and covers 1 + 0.01. The cases using it
  // therefore fail at the submission and not at the balance check.
  const json funded = {{"balance", 10}, {"nonce", 2}};
  struct Case {
    const char* what;
    json balance_answer;
    int submit_status;
    json submit_answer;
    TransferOutcome outcome;
    std::string status;
  };
  // The first two are answers the node gave properly, so they end as `rejected`; the others are
  // errors of transport or form and end as `failed`. The last case breaks before anything is
  // submitted, so its accepting answer is never used.
  const Case cases[] = {
      {"the node's reason",
       funded,
       200,
       {{"accepted", false}, {"reason", "bad nonce"}},
       TransferOutcome::rejected,
       "REJECTED: bad nonce"},
      {"no reason given", funded, 200, json::object(), TransferOutcome::rejected,
       "REJECTED: unknown"},
      {"an HTTP error status", funded, 400, json::object(), TransferOutcome::failed,
       "send failed: HTTP status 400: nonce already used"},
      {"an answer that is not an object", funded, 200, json::array(), TransferOutcome::failed,
       "send failed: [json.exception.type_error.306] cannot use value() with array"},
      {"a balance answer without nonce",
       {{"balance", 10}},
       200,
       {{"accepted", true}},
       TransferOutcome::failed,
       "send failed: [json.exception.out_of_range.403] key 'nonce' not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestNode node;
    node.balance_answer = c.balance_answer;
    node.submit_status = c.submit_status;
    node.submit_answer = c.submit_answer;
    const Sent sent = send(node.url(), wallet, 1);
    EXPECT_EQ(sent.outcome, c.outcome);
    EXPECT_EQ(sent.statuses, std::vector<std::string>{c.status});
    // None of these transfers was accepted, so none may start watching for a confirmation.
    EXPECT_EQ(node.seen(node.looks), 0);
  }

  DeadNode dead;
  // Here the connection itself is refused, and the transfer has to report that as a status line
  // instead of letting an exception out.
  const Sent sent = send(dead.url, wallet, 1);
  EXPECT_EQ(sent.outcome, TransferOutcome::failed);
  EXPECT_EQ(sent.statuses, std::vector<std::string>{"send failed: " + kConnectionRefused});

  // Resetting the copy's key leaves `wallet` intact. The address and public key remain, so the
  // transfer gets past the balance check and fails at signing.
  Wallet keyless = wallet;
  keyless.key.reset();
  TestNode node;
  node.balance_answer = funded;
  EXPECT_EQ(send(node.url(), keyless, 1).statuses,
            std::vector<std::string>{"send failed: EVP_DigestSignInit failed"});
  // A failed signature must end the transfer before the request, so no unsigned body reaches the
  // node.
  EXPECT_TRUE(node.seen(node.posted).empty());
}

TEST(TransferTest, ConfirmationLooksThatFailAreSkipped) {
  TestNode node;
  const Wallet wallet = fresh_wallet();
  node.balance_answer = {{"balance", 10}, {"nonce", 4}};
  // Block 50 would match, but the malformed record ahead of it makes the first look fail. The
  // second look is readable and has the wrong nonce, 5 instead of 4. Reaching block 52 on the
  // third shows that neither of them ended the watch.
  node.recent_blocks = [&](int look) {
    switch (look) {
      case 1:  // unreadable before the matching block: this look is lost
        return json::array(
            {{{"index", 1}, {"transfer", "oops"}}, block_with_transfer(50, wallet.address, 4)});
      case 2:  // the same sender with another nonce does not confirm
        return json::array({block_with_transfer(51, wallet.address, 5)});
      default:
        return json::array({block_with_transfer(52, wallet.address, 4)});
    }
  };
  const Sent sent = send(node.url(), wallet, 1);
  EXPECT_EQ(sent.statuses, (std::vector<std::string>{kAccepted, "CONFIRMED in block #52"}));
  EXPECT_EQ(node.seen(node.looks), 3);
}

TEST(TransferTest, NotConfirmedWithinTheLimit) {
  TestNode node;
  const Wallet wallet = fresh_wallet();
  node.balance_answer = {{"balance", 10}, {"nonce", 4}};
  node.recent_status = 503;  // the node is away for the whole watch
  // Looks come 50 ms apart for at most 400 ms, the limit that appears as 0.4s in the last status.
  const Sent sent = send(node.url(), wallet, 1, {50ms, 400ms});
  EXPECT_EQ(sent.outcome, TransferOutcome::not_confirmed);
  EXPECT_EQ(sent.statuses,
            (std::vector<std::string>{kAccepted,
                                      "still not confirmed after 0.4s -- check balance later"}));
  // Looks went on after failures, and stopped at the limit.
  EXPECT_GE(node.seen(node.looks), 2);
  // 400 ms divided by 50 ms leaves room for 8 looks at most; a slow machine makes fewer, hence a
  // range and not an exact count.
  EXPECT_LE(node.seen(node.looks), 8);
}

TEST(TransferTest, AStopEndsTheWatchWithoutAnotherStatus) {
  TestNode node;
  const Wallet wallet = fresh_wallet();
  node.balance_answer = {{"balance", 10}, {"nonce", 4}};
  std::stop_source stop;
  // Collected here and not through `send`, because the callback also has to trigger the stop.
  std::vector<std::string> statuses;
  std::thread stopper;
  // Looks every minute for an hour: only the stop can end this call in time.
  const TransferOutcome outcome = run_transfer(node.url(), wallet, kBob, 1,
                                               [&](const std::string& s) {
                                                 statuses.push_back(s);
                                                 // The stop is requested from another thread, as a
                                                 // user's cancel would be, so it can arrive while the
                                                 // call is already waiting. This relies on a single
                                                 // status: assigning to `stopper` while it holds an
                                                 // unjoined thread would terminate the program.
                                                 stopper =
                                                     std::thread([&] { stop.request_stop(); });
                                               },
                                               stop.get_token(), {60s, 3600s});
  // Joined before `stop` and `stopper` go out of scope, since the thread uses `stop` by reference
  // and destroying a joinable thread terminates the program.
  stopper.join();
  EXPECT_EQ(outcome, TransferOutcome::cancelled);
  EXPECT_EQ(statuses, std::vector<std::string>{kAccepted});
  // The first look comes after a full interval, a minute here, so a stop during that wait leaves
  // the count at zero.
  EXPECT_EQ(node.seen(node.looks), 0);

  std::stop_source stopped_before;
  // A token that is already stopped has to cancel before anything is sent. The count of 1 below is
  // the post of the first transfer, to which this one adds none.
  stopped_before.request_stop();
  EXPECT_EQ(send(node.url(), wallet, 1, kQuick, stopped_before.get_token()).outcome,
            TransferOutcome::cancelled);
  EXPECT_EQ(node.seen(node.posted).size(), 1u);
}

}  // namespace
