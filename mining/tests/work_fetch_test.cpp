// Reading jobs from real HTTPS nodes, choosing a node, and guarding pool payout addresses.
#include "mining/work_fetch.h"

#include <gtest/gtest.h>

#include "mining/tests/captured_stdout.h"
#include "mining/tests/fake_node.h"

namespace {

using mining_test::FakeNode;
using mining_test::JobSpec;
using mining_test::json;

// Addresses in these tests are "KRD" plus 40 characters, 43 in all. The CheckPayee tests hold that
// form fixed: 39 characters, a lower-case prefix or an upper-case last letter are refused.
const std::string kOwn = "KRD" + std::string(40, '1');
const std::string kPool = "KRD" + std::string(40, 'a');
const std::string kOtherPool = "KRD" + std::string(40, 'b');

// A base URL where nothing listens.
std::string unreachable_node() { return "https://127.0.0.1:9"; }

class WorkFetch : public ::testing::Test {
 protected:
  // As a fixture member it is built before the test body, so before any FakeNode in it, and
  // destroyed after them.
  mining_test::TrustFakeNodes trust;
};

// The doubles are compared exactly, so each must survive the trip through JSON unchanged. Values
// not set in the spec here are the ones job_answer supplies.
TEST_F(WorkFetch, FillsEveryFieldOfTheJob) {
  FakeNode node;
  JobSpec spec;
  spec.index = 1234;
  spec.target = "1000";
  spec.dataset_cycle = 3;
  json answer = mining_test::job_answer(spec);
  answer["upstream"] = "pool.example (3 workers)";
  node.set_work(answer);

  MiningEngine::Work work;
  ASSERT_TRUE(fetch_work(node.url(), work, kOwn));
  EXPECT_EQ(work.index, 1234);
  EXPECT_EQ(work.timestamp, 1765800000.5);
  EXPECT_EQ(work.hit_hash, "hh-1234");
  EXPECT_EQ(work.previous_hash, "prev-7");
  EXPECT_EQ(work.verification_score, 0.875);
  EXPECT_EQ(work.difficulty, 8000);
  ASSERT_TRUE(work.target);
  EXPECT_EQ(*work.target, u256_from_uint64(1000));
  EXPECT_EQ(work.transfer_hash, "th");
  EXPECT_EQ(work.dataset_cycle, 3);
  EXPECT_EQ(work.classifier_version, "v3");
  EXPECT_EQ(work.pool_miner_address, kOwn);  // a solo job credits the miner
  EXPECT_FALSE(work.has_pool_miner_address);
  EXPECT_EQ(work.upstream, "pool.example (3 workers)");
  EXPECT_EQ(work.hit.source_name, "Kepler-62");
  EXPECT_EQ(work.hit.top_hit_id, "hit-A");
  EXPECT_EQ(work.hit.freq_mhz, 1420.405751);
  EXPECT_EQ(work.hit.drift_rate, -0.125);
  EXPECT_EQ(work.hit.snr, 31.5);
  EXPECT_EQ(work.hit.ra, 283.2);
  EXPECT_EQ(work.hit.dec, 45.3);
}

// One Work record takes two answers in a row. The second lacks the optional keys, so each must be
// overwritten with its default; a key that was merely skipped would leave the pool address or "up"
// of the first job behind.
TEST_F(WorkFetch, OptionalKeysTakeTheirDefaultsAndLeaveNoTraceOfTheLastJob) {
  FakeNode node;
  MiningEngine::Work work;
  json full = mining_test::job_answer(JobSpec{});
  full["pool_miner_address"] = kPool;
  full["upstream"] = "up";
  node.set_work(full);
  ASSERT_TRUE(fetch_work(node.url(), work, kOwn));
  // Without this the later check for false would prove nothing, as the flag might never have been
  // set.
  ASSERT_TRUE(work.has_pool_miner_address);

  // Only the required keys, integers given as texts.
  node.set_work({{"available", true},
                 {"index", "42"},
                 {"timestamp", 1.5},
                 {"hit_hash", "h"},
                 {"previous_hash", "p"},
                 {"verification_score", 1},
                 {"difficulty", "900"},
                 {"target", 77}});
  // Both spellings of a number are accepted: "42" and "900" arrive as texts and become integers,
  // while the target, a text in the job above, is the plain number 77 here.
  ASSERT_TRUE(fetch_work(node.url(), work, kOwn));
  EXPECT_EQ(work.index, 42);
  EXPECT_EQ(work.difficulty, 900);
  EXPECT_EQ(*work.target, u256_from_uint64(77));
  EXPECT_EQ(work.transfer_hash, "");
  EXPECT_EQ(work.dataset_cycle, 1);
  EXPECT_EQ(work.classifier_version, "");
  EXPECT_EQ(work.pool_miner_address, kOwn);
  EXPECT_FALSE(work.has_pool_miner_address);
  EXPECT_EQ(work.upstream, "");
  EXPECT_EQ(work.hit.top_hit_id, "");
  EXPECT_EQ(work.hit.source_name, "");
  EXPECT_EQ(work.hit.freq_mhz, 0.0);
}

// The flag follows from the key being present, not from comparing addresses. The address alone
// could not tell this job from a solo one, since both end up holding kOwn.
TEST_F(WorkFetch, PoolMinerAddressMarksAPoolJobEvenWhenItIsOurOwn) {
  FakeNode node;
  json answer = mining_test::job_answer(JobSpec{});
  answer["pool_miner_address"] = kOwn;
  node.set_work(answer);
  MiningEngine::Work work;
  ASSERT_TRUE(fetch_work(node.url(), work, kOwn));
  EXPECT_TRUE(work.has_pool_miner_address);
  EXPECT_EQ(work.pool_miner_address, kOwn);
}

// An explicit false and an object without "available" both mean no job. The values 99, "keep" and
// 5 survive because read_work_answer returns before its first write.
TEST_F(WorkFetch, NoJobLeavesTheRecordAsItWas) {
  FakeNode node;
  MiningEngine::Work work;
  work.index = 99;
  work.previous_hash = "keep";
  work.target = u256_from_uint64(5);
  for (json answer : {json{{"available", false}}, json::object()}) {
    node.set_work(answer);
    EXPECT_FALSE(fetch_work(node.url(), work, kOwn)) << answer;
    EXPECT_EQ(work.index, 99);
    EXPECT_EQ(work.previous_hash, "keep");
    EXPECT_EQ(*work.target, u256_from_uint64(5));
  }
}

// A malformed answer throws instead of returning false, which lets a caller tell a broken node
// from an idle one.
TEST_F(WorkFetch, MalformedAnswersAreErrors) {
  FakeNode node;
  struct Case {
    const char* what;
    json answer;
  };
  json no_target = mining_test::job_answer(JobSpec{});
  no_target.erase("target");
  json null_hit = mining_test::job_answer(JobSpec{});
  null_hit["hit"] = nullptr;
  json bad_index = mining_test::job_answer(JobSpec{});
  bad_index["index"] = "";
  json bad_available = mining_test::job_answer(JobSpec{});
  bad_available["available"] = "true";
  Case cases[] = {{"no target", no_target},
                  {"null hit", null_hit},
                  {"index without digits", bad_index},
                  {"available as text", bad_available},
                  {"not an object", json::array({1, 2})}};
  for (const Case& c : cases) {
    node.set_work(c.answer);
    // Each case gets a fresh record because a throw can leave one half filled: without a target,
    // index through difficulty are already written when the error comes.
    MiningEngine::Work work;
    EXPECT_ANY_THROW(fetch_work(node.url(), work, kOwn)) << c.what;
  }
  // A failed connection surfaces as std::runtime_error, which pick_working_node catches as a
  // std::exception.
  EXPECT_THROW(
      {
        MiningEngine::Work work;
        fetch_work(unreachable_node(), work, kOwn);
      },
      std::runtime_error);
}

// The list covers each way past a node before the hit: a refused connection, no job, and an answer
// that throws. The request counts show that each was asked once and that the walk ended at the
// first job.
TEST_F(WorkFetch, PicksTheFirstNodeWithAJob) {
  FakeNode without_job;
  FakeNode broken;  // answers a job without a target
  json no_target = mining_test::job_answer(JobSpec{});
  no_target.erase("target");
  broken.set_work(no_target);
  FakeNode with_job;
  JobSpec spec;
  spec.index = 500;
  with_job.set_work(mining_test::job_answer(spec));
  FakeNode never_asked;
  never_asked.set_work(mining_test::job_answer(JobSpec{}));

  MiningEngine::Work work;
  auto picked = pick_working_node(
      {unreachable_node(), without_job.url(), broken.url(), with_job.url(), never_asked.url()},
      work, kOwn);
  ASSERT_TRUE(picked);
  EXPECT_EQ(*picked, with_job.url());
  // The broken node had already written its own index into this record before failing on the
  // target, so 500 also shows that the next node's answer replaced it.
  EXPECT_EQ(work.index, 500);
  EXPECT_EQ(without_job.work_requests(), 1);
  EXPECT_EQ(broken.work_requests(), 1);
  EXPECT_EQ(never_asked.work_requests(), 0);
}

// An empty list gives nothing without a request. In the second call neither the dead node nor the
// unusable URL lets an exception out, and the idle node between them is still asked once.
TEST_F(WorkFetch, NoNodeWithAJobGivesNothing) {
  FakeNode without_job;
  MiningEngine::Work work;
  EXPECT_FALSE(pick_working_node({}, work, kOwn));
  EXPECT_FALSE(pick_working_node({unreachable_node(), without_job.url(), "not a url"}, work, kOwn));
  EXPECT_EQ(without_job.work_requests(), 1);
}

TEST_F(WorkFetch, AStoppedRunAsksNoFurtherNode) {
  // Ending a run must not wait for every node of a slow list: once the stop flag is up, the walk
  // ends.
  FakeNode with_job;
  with_job.set_work(mining_test::job_answer(JobSpec{}));
  MiningEngine::Work work;
  std::atomic<bool> stop{false};
  EXPECT_TRUE(pick_working_node({with_job.url()}, work, kOwn, kRequestTimeoutSeconds, &stop));
  // The flag is read before each node, so raising it ahead of the call stops even the first
  // request; the count stays at the 1 from the call above.
  stop = true;
  EXPECT_FALSE(pick_working_node({with_job.url()}, work, kOwn, kRequestTimeoutSeconds, &stop));
  EXPECT_EQ(with_job.work_requests(), 1);
}

// Sets just the two fields of a job that check_payee reads.
MiningEngine::Work pool_job(const std::string& address) {
  MiningEngine::Work work;
  work.has_pool_miner_address = true;
  work.pool_miner_address = address;
  return work;
}

TEST(CheckPayee, SoloJobsPassWithoutAWord) {
  // A pool address is already remembered and differs from kOwn, so this job would be refused as a
  // change if check_payee did not look at the pool flag first.
  std::string remembered = kPool;
  MiningEngine::Work solo;
  solo.pool_miner_address = kOwn;
  CapturedStdout captured;
  EXPECT_TRUE(check_payee("https://n", solo, remembered));
  EXPECT_EQ(captured.take(), "");
  EXPECT_EQ(remembered, kPool);
}

TEST(CheckPayee, MalformedPoolAddressIsRefusedAndNotRemembered) {
  for (std::string bad : {std::string("KRD") + std::string(39, 'a'), "krd" + std::string(40, 'a'),
                          "KRD" + std::string(39, 'a') + "A", std::string("")}) {
    // Starts empty to show that a refusal writes nothing. Were a bad address kept, each later
    // well-formed one would be refused as a change.
    std::string remembered;
    CapturedStdout captured;
    EXPECT_FALSE(check_payee("https://pool", pool_job(bad), remembered)) << bad;
    EXPECT_EQ(
        captured.take(),
        "\n  [https://pool] REFUSING work: pool_miner_address is not a well-formed address (" +
            bad + ") -- would have signed a hash built around it.\n");
    EXPECT_EQ(remembered, "");
  }
}

// ESC (0x1b) and BEL (0x07) each come out as one "?", while the printable characters around them
// stay, so the user still sees what the node sent but the terminal does not act on it.
TEST(CheckPayee, ControlBytesOfAMalformedAddressAreNotPrinted) {
  std::string remembered;
  CapturedStdout captured;
  EXPECT_FALSE(check_payee("https://pool", pool_job("KRD\x1b]0;owned\x07"), remembered));
  std::string out = captured.take();
  EXPECT_NE(out.find("(KRD?]0;owned?)"), std::string::npos) << out;
}

// The three calls share one remembered address, as the calls of a run do, so their order matters:
// the first sets it, the second matches it, the third conflicts.
TEST(CheckPayee, FirstPoolAddressIsRememberedThenHeldForTheRun) {
  std::string remembered;
  CapturedStdout first_pool;
  EXPECT_TRUE(check_payee("https://pool", pool_job(kPool), remembered));
  EXPECT_EQ(first_pool.take(), "  mining is crediting pool address: " + kPool +
                                   " -- verify this matches your pool's advertised address.\n");
  EXPECT_EQ(remembered, kPool);

  CapturedStdout same_pool;
  // The node differs but the address does not, so it passes silently: the address is held for the
  // run, not per node.
  EXPECT_TRUE(check_payee("https://other", pool_job(kPool), remembered));
  EXPECT_EQ(same_pool.take(), "");

  CapturedStdout changed_pool;
  EXPECT_FALSE(check_payee("https://pool", pool_job(kOtherPool), remembered));
  EXPECT_EQ(
      changed_pool.take(),
      "\n  [https://pool] REFUSING work: pool_miner_address changed mid-session (" + kPool +
          " -> " + kOtherPool +
          ") -- if the pool genuinely rotated its payout address, restart the miner to accept it "
          "deliberately.\n");
  // The refused address did not replace the remembered one, so a job that credits kPool again
  // would still pass.
  EXPECT_EQ(remembered, kPool);
}

}  // namespace
