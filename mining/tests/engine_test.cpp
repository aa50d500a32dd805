// The engine's lifecycle and snapshot, and what its workers hash and submit, against real HTTPS
// nodes on 127.0.0.1.
#include "mining/engine.h"
#include "mining/tests/captured_stdout.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#ifndef _WIN32
#include <pthread.h>
#include <sched.h>
#endif

#include "hash/kordanx.h"
#include "mining/rom_cache.h"
#include "mining/tests/engine_testing.h"
#include "mining/tests/fake_node.h"
#include "net/canonical_json.h"
#include "wallet/keys.h"
#include "wallet/tests/test_support.h"

namespace {

using mining_test::FakeNode;
using mining_test::JobSpec;
using mining_test::json;
using mining_test::wait_until;

class Engine : public ::testing::Test {
 protected:
  Engine() { engine.timings = mining_test::fast_timings(); }

  void start(std::vector<std::string> nodes, int threads = 1) {
    engine.start(wallet, wallet.address, wallet.public_key_hex, std::move(nodes), threads);
  }

  // A node serving `spec` whose tip matches it, so the job stays put.
  void serve(FakeNode& node, const JobSpec& spec, json extra = json::object()) {
    json answer = mining_test::job_answer(spec);
    answer.update(extra);
    node.set_work(answer);
    node.set_status({{"tip_hash", spec.previous_hash}});
  }

  mining_test::TrustFakeNodes trust;
  Wallet wallet = mining_test::make_test_wallet();
  MiningEngine engine;  // last: its threads stop before the wallet and the trust go
};

TEST_F(Engine, NeverStartedSnapshotIsEmpty) {
  MiningSnapshot s = engine.snapshot();
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(s.has_work);
  EXPECT_EQ(s.node, "");
  EXPECT_EQ(s.status, "");
  EXPECT_EQ(s.last_event, "");
  EXPECT_EQ(s.attempts, 0u);
  EXPECT_EQ(s.accepted_shares, 0u);
  EXPECT_EQ(s.blocks_found, 0u);
  EXPECT_EQ(s.hit_serial, 0u);
  EXPECT_EQ(s.hashrate, 0.0);
  EXPECT_EQ(s.elapsed_seconds, 0.0);
  EXPECT_EQ(s.effort, 0.0);
  engine.stop();  // nothing to stop
  EXPECT_FALSE(engine.snapshot().running);
}

TEST_F(Engine, ThreadCountBelowOneRunsOneWorker) {
  for (int count : {0, -3}) {
    start({}, count);
    EXPECT_EQ(engine.threads, 1) << count;
    EXPECT_EQ(engine.workers.size(), 1u) << count;
    EXPECT_TRUE(engine.snapshot().running);
    engine.stop();
    EXPECT_TRUE(engine.workers.empty());
  }
}

TEST_F(Engine, EmptyNodeListRunsWithNoWork) {
  start({});
  EXPECT_TRUE(
      wait_until(engine, [](const MiningSnapshot& s) { return s.status == kStatusNoWork; }));
  MiningSnapshot s = engine.snapshot();
  EXPECT_TRUE(s.running);
  EXPECT_FALSE(s.has_work);
  EXPECT_GT(s.elapsed_seconds, 0.0);
  EXPECT_EQ(s.attempts, 0u);
  EXPECT_EQ(s.status_reason, "no nodes given");
}

#ifndef _WIN32
TEST_F(Engine, WorkersRunInTheIdleSchedulingClass) {
  // The test runs ask for the normal priority (KORDAN_MINING_PRIORITY=normal); without it, as a
  // user runs the program, the workers lower themselves.
  const char* asked = std::getenv("KORDAN_MINING_PRIORITY");
  const std::optional<std::string> saved = asked ? std::optional<std::string>(asked) : std::nullopt;
  unsetenv("KORDAN_MINING_PRIORITY");
  start({}, 2);
  ASSERT_EQ(engine.workers.size(), 2u);
  // Each worker lowers itself as it begins; give them the moment to begin.
  const auto idle = [](std::thread& worker) {
    int policy = 0;
    sched_param param{};
    return pthread_getschedparam(worker.native_handle(), &policy, &param) == 0 &&
           policy == SCHED_IDLE;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!(idle(engine.workers[0]) && idle(engine.workers[1])) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(idle(engine.workers[0]));
  EXPECT_TRUE(idle(engine.workers[1]));
  // The coordinator only waits on the network; it keeps the normal class.
  EXPECT_FALSE(idle(engine.coordinator));
  engine.stop();

  setenv("KORDAN_MINING_PRIORITY", "normal", 1);
  start({}, 2);
  ASSERT_EQ(engine.workers.size(), 2u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(idle(engine.workers[0]));
  EXPECT_FALSE(idle(engine.workers[1]));
  engine.stop();
  if (saved) {
    setenv("KORDAN_MINING_PRIORITY", saved->c_str(), 1);
  } else {
    unsetenv("KORDAN_MINING_PRIORITY");
  }
}
#endif

TEST_F(Engine, StopTwiceReturnsAtOnceTheSecondTime) {
  start({});
  engine.stop();
  auto before = std::chrono::steady_clock::now();
  engine.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
  EXPECT_FALSE(engine.coordinator.joinable());
}

TEST_F(Engine, StopShowsAStoppedMinerAndKeepsTheJob) {
  FakeNode node;
  JobSpec spec;
  spec.index = 321;
  spec.previous_hash = "p-321";
  spec.target = mining_test::easiest_target();
  serve(node, spec);
  start({node.url()});
  // Separate waits with room for the sanitizer builds: the rate is over the last half second of
  // a worker that also submits every hash, so it need not be above zero at the moment the first
  // share is in.
  ASSERT_TRUE(wait_until(
      engine,
      [](const MiningSnapshot& s) { return s.accepted_shares > 0 && s.elapsed_seconds > 0.3; },
      std::chrono::seconds(60)));
  ASSERT_TRUE(wait_until(
      engine, [](const MiningSnapshot& s) { return s.hashrate > 0; }, std::chrono::seconds(60)));
  engine.stop();

  // A stopped miner says so: no rate, and the length of the run it made, which no longer grows.
  MiningSnapshot s = engine.snapshot();
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.status, kStatusStopped);
  EXPECT_EQ(s.status_reason, "");
  EXPECT_EQ(s.hashrate, 0.0);
  EXPECT_GT(s.elapsed_seconds, 0.3);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(engine.snapshot().elapsed_seconds, s.elapsed_seconds);
  // What the run did stays to be read.
  EXPECT_EQ(s.last_event, "share accepted");
  EXPECT_TRUE(s.has_work);
  EXPECT_EQ(s.block_index, 321);
  EXPECT_EQ(s.node, node.url());
  EXPECT_EQ(s.hit.top_hit_id, "hit-A");
  EXPECT_EQ(s.hit_serial, 1u);
  EXPECT_GE(s.accepted_shares, 1u);

  // The next run starts from nothing: no event, rate or elapsed time of the last one.
  start({});
  s = engine.snapshot();
  EXPECT_EQ(s.last_event, "");
  EXPECT_EQ(s.hashrate, 0.0);
  EXPECT_LT(s.elapsed_seconds, 0.3);
}

TEST_F(Engine, StartWhileRunningJoinsTheOldRunBeforeResetting) {
  FakeNode node;
  JobSpec spec;  // difficulty 8000: workers publish every 200 attempts
  serve(node, spec);
  start({node.url()}, 2);
  ASSERT_TRUE(wait_until(engine, [](const MiningSnapshot& s) { return s.attempts >= 400; }));
  engine.last_event = "from the old run";

  // The new run has no node: any attempt counted from now on would come from an old worker.
  start({});
  MiningSnapshot s = engine.snapshot();
  EXPECT_EQ(s.attempts, 0u);
  EXPECT_EQ(s.accepted_shares, 0u);
  EXPECT_EQ(s.blocks_found, 0u);
  EXPECT_EQ(s.hit_serial, 0u);
  EXPECT_FALSE(s.has_work);
  EXPECT_EQ(s.node, "");
  EXPECT_EQ(s.last_event, "");  // the old run's outcome is not this run's
  EXPECT_EQ(engine.workers.size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(engine.snapshot().attempts, 0u);
}

TEST_F(Engine, EffortIsAttemptsOnTheHitOverItsDifficulty) {
  // Effort is plain arithmetic on the engine's fields; set them as a run would have.
  engine.work.index = 10;
  engine.work.difficulty = 10000;
  engine.attempts_at_hit_start = 20000;
  engine.hit_difficulty = 10000.0;
  engine.attempts = 25000;
  EXPECT_DOUBLE_EQ(engine.snapshot().effort, 0.5);
  engine.attempts = 32000;
  EXPECT_DOUBLE_EQ(engine.snapshot().effort, 1.2);  // a slow hit goes past 1

  engine.hit_difficulty = 0.0;
  EXPECT_EQ(engine.snapshot().effort, 0.0);
  engine.hit_difficulty = 10000.0;
  engine.work = MiningEngine::Work{};  // no job
  EXPECT_EQ(engine.snapshot().effort, 0.0);
}

TEST_F(Engine, HashRateFollowsTheAttempts) {
  FakeNode node;
  serve(node, JobSpec{});  // never solved; batches of 200
  start({node.url()}, 2);
  ASSERT_TRUE(wait_until(engine, [](const MiningSnapshot& s) { return s.attempts > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the window fills

  // Both are rates over about the last second of a shared machine: same order, not same digits.
  // The workers run at idle priority, so a busy machine can starve them for a moment and one
  // reading may catch the window in such a gap: up to five readings, one of which must agree. A
  // rate in the wrong unit, per thread or never updated disagrees with all of them.
  std::string readings;
  bool agreed = false;
  for (int reading = 0; reading < 5 && !agreed; ++reading) {
    MiningSnapshot a = engine.snapshot();
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    MiningSnapshot b = engine.snapshot();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double measured = static_cast<double>(b.attempts - a.attempts) / seconds;
    readings += " " + std::to_string(b.hashrate) + " vs " + std::to_string(measured) + ";";
    agreed = measured > 0.0 && b.hashrate > measured * 0.5 && b.hashrate < measured * 2.0;
  }
  EXPECT_TRUE(agreed) << "engine rate vs measured rate:" << readings;

  engine.stop();
  EXPECT_EQ(engine.snapshot().hashrate, 0.0);
}

// The KordanX digest of `spec`'s job with this nonce, crediting `hashed_address`: what the node
// rebuilds.
std::array<std::uint8_t, 64> digest_of(const JobSpec& spec, std::uint64_t nonce,
                                       const std::string& hashed_address) {
  json job = mining_test::job_answer(spec);
  canonical_json::HashPayload p;
  p.index = spec.index;
  p.timestamp = job["timestamp"];
  p.hit_hash = job["hit_hash"];
  p.previous_hash = spec.previous_hash;
  p.verification_score = job["verification_score"];
  p.nonce = nonce;
  p.miner_address = hashed_address;
  p.transfer_hash = job["transfer_hash"];
  p.difficulty = spec.difficulty;
  p.dataset_cycle = spec.dataset_cycle;
  p.classifier_version = job["classifier_version"];
  std::string text = canonical_json::serialize(p);
  Rom rom = rom_for_seed(process_rom_cache(), rom_seed_text(spec.index, spec.dataset_cycle));
  std::array<std::uint8_t, 64> digest{};
  kordanx_hash_payload(reinterpret_cast<const std::uint8_t*>(text.data()),
                       static_cast<std::uint32_t>(text.size()), rom.get(), KORDANX_ROM_SIZE,
                       digest.data());
  return digest;
}

// The node checks the signature over the digest's hexadecimal text with the miner's public key.
bool signs_digest(const json& submission, const std::array<std::uint8_t, 64>& digest,
                  const Wallet& wallet) {
  const std::vector<unsigned char> public_key = from_hex(wallet.public_key_hex);
  return public_key.size() == 32 &&
         signature_verifies(public_key.data(), to_hex(digest.data(), 32),
                            submission.at("signature").get<std::string>());
}

// Rebuilds what the node has to rebuild: the hashed text of the job with the submitted nonce,
// its KordanX digest, and the signature over the digest's hexadecimal text.
void expect_verifiable(const json& submission, const JobSpec& spec,
                       const std::string& hashed_address, const Wallet& wallet,
                       const U256& target) {
  ASSERT_EQ(submission.size(), 4u) << submission;
  EXPECT_EQ(submission.at("miner_address"), wallet.address);
  EXPECT_EQ(submission.at("miner_pubkey"), wallet.public_key_hex);
  ASSERT_TRUE(submission.at("nonce").is_number_unsigned());
  std::array<std::uint8_t, 64> digest =
      digest_of(spec, submission.at("nonce").get<std::uint64_t>(), hashed_address);
  EXPECT_TRUE(digest_below_target(digest.data(), target));
  EXPECT_TRUE(signs_digest(submission, digest, wallet));
}

TEST_F(Engine, SubmittedSolutionsAreOnesTheNodeCanCheck) {
  // One digest in 16 solves it, so a solution has to be told apart from a miss.
  U256 target = u256_from_decimal_text(
      "7237005577332262213973186563042994240829374041602535252466099000494570602496");
  ASSERT_EQ(u256_to_decimal(target),
            "7237005577332262213973186563042994240829374041602535252466099000494570602496");
  const std::string pool = "KRD" + std::string(40, 'c');
  for (bool pool_job : {false, true}) {
    FakeNode node;
    JobSpec spec;
    spec.index = pool_job ? 1000 : 46;
    spec.dataset_cycle = pool_job ? 2 : 1;
    spec.target = u256_to_decimal(target);
    serve(node, spec, pool_job ? json{{"pool_miner_address", pool}} : json::object());
    CapturedStdout captured;  // the pool's crediting notice
    start({node.url()}, 2);
    ASSERT_TRUE(wait_until(engine, [](const MiningSnapshot& s) { return s.accepted_shares >= 3; }));
    engine.stop();
    captured.take();
    std::vector<json> submissions = node.submissions();
    ASSERT_GE(submissions.size(), 3u);
    for (const json& submission : submissions) {
      expect_verifiable(submission, spec, pool_job ? pool : wallet.address, wallet, target);
    }
  }
}

TEST_F(Engine, EachWorkerStepsByTheWorkerCountFromItsOwnStart) {
  FakeNode node;
  JobSpec spec;
  spec.target = mining_test::easiest_target();  // every attempt is submitted, in order
  serve(node, spec);
  start({node.url()}, 2);
  ASSERT_TRUE(wait_until(engine, [](const MiningSnapshot& s) { return s.accepted_shares >= 12; }));
  engine.stop();

  std::set<std::uint64_t> nonces;
  for (const json& s : node.submissions()) nonces.insert(s.at("nonce").get<std::uint64_t>());
  ASSERT_GE(nonces.size(), 12u);
  // The nonces lie on two runs s, s+2, s+4, ... (one per worker, random starts far apart); the
  // queue may leave gaps in a run when it gives up solutions, but never a step off the run.
  int runs = 1;
  std::uint64_t previous = *nonces.begin();
  for (std::uint64_t n : nonces) {
    if (n - previous > 1'000'000'000ull) {
      ++runs;
    } else {
      EXPECT_EQ((n - previous) % 2, 0u) << n << " after " << previous;
    }
    previous = n;
  }
  EXPECT_LE(runs, 2);
}

TEST_F(Engine, EachWorkerCountsItsShareOfTheAttempts) {
  FakeNode node;
  JobSpec spec;  // difficulty 8000: workers publish every 200 attempts
  serve(node, spec);
  start({node.url()}, 2);
  ASSERT_TRUE(wait_until(engine, [](const MiningSnapshot& s) {
    return s.worker_attempts.size() == 2 && s.worker_attempts[0] >= 400 &&
           s.worker_attempts[1] >= 400;
  }));
  engine.stop();
  MiningSnapshot s = engine.snapshot();
  ASSERT_EQ(s.worker_attempts.size(), 2u);
  EXPECT_EQ(s.worker_attempts[0] + s.worker_attempts[1], s.attempts);

  start({}, 3);  // a new run counts from 0, for as many workers as it has
  EXPECT_EQ(engine.snapshot().worker_attempts, std::vector<std::uint64_t>(3, 0));
  EXPECT_EQ(engine.snapshot().rejected_shares, 0u);
}

// found = accepted + rejected + stale + dropped + failed + queued + in flight, in one snapshot.
::testing::AssertionResult books_add_up(const MiningSnapshot& s) {
  const std::uint64_t parts = s.accepted_shares + s.rejected_shares + s.solutions_stale +
                              s.solutions_dropped + s.submit_failures + s.submissions_queued +
                              s.submissions_in_flight;
  if (s.solutions_found == parts) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "found " << s.solutions_found << " != accepted " << s.accepted_shares << " + rejected "
         << s.rejected_shares << " + stale " << s.solutions_stale << " + dropped "
         << s.solutions_dropped << " + failed " << s.submit_failures << " + queued "
         << s.submissions_queued << " + in flight " << s.submissions_in_flight;
}

// One digest in 16 solves it; one in 256.
const char* const kOneIn16 =
    "7237005577332262213973186563042994240829374041602535252466099000494570602496";
const char* const kOneIn256 =
    "452312848583266388373324160190187140051835877600158453279131187530910662656";
const std::string kPoolAddress = "KRD" + std::string(40, 'c');

TEST_F(Engine, HashingGoesOnWhileSubmissionsWaitForTheNode) {
  FakeNode node;
  JobSpec spec;
  spec.target = kOneIn16;
  serve(node, spec, {{"pool_miner_address", kPoolAddress}});
  node.hold_submissions(true);
  CapturedStdout captured;  // the pool's crediting notice
  start({node.url()});
  // Several submissions wait at the node at once, and the worker reports attempts all the same
  // (the batch size of this job's difficulty is 200).
  ASSERT_TRUE(wait_until(engine, [&](const MiningSnapshot&) {
    return node.submissions().size() >= MiningEngine::kSubmissionThreads;
  }));
  const std::uint64_t held_at = engine.snapshot().attempts;
  EXPECT_TRUE(wait_until(
      engine, [&](const MiningSnapshot& s) { return s.attempts >= held_at + 1000; },
      std::chrono::seconds(4)));
  MiningSnapshot held = engine.snapshot();
  EXPECT_EQ(node.submissions().size(), static_cast<size_t>(MiningEngine::kSubmissionThreads));
  EXPECT_EQ(held.submissions_in_flight,
            static_cast<std::uint64_t>(MiningEngine::kSubmissionThreads));
  EXPECT_GT(held.submissions_queued, 0u);
  EXPECT_EQ(held.accepted_shares, 0u);
  EXPECT_TRUE(books_add_up(held));
  node.hold_submissions(false);
  // The queued ones follow, each counted as before.
  EXPECT_TRUE(wait_until(engine, [&](const MiningSnapshot& s) {
    return s.accepted_shares >= held.submissions_in_flight + 3;
  }));
  engine.stop();
  captured.take();
}

// Whether the submission signs the digest of `spec`'s job with its nonce (pool jobs of
// kPoolAddress).
bool solves_job(const json& submission, const JobSpec& spec, const Wallet& wallet) {
  return signs_digest(submission,
                      digest_of(spec, submission.at("nonce").get<std::uint64_t>(), kPoolAddress),
                      wallet);
}

TEST_F(Engine, NoSolutionOfAReplacedJobIsSentAndTheBooksAlwaysAddUp) {
  FakeNode node;
  JobSpec old_job;
  old_job.target = kOneIn16;
  JobSpec new_job = old_job;
  new_job.index = 8;
  new_job.previous_hash = "prev-8";
  serve(node, old_job, {{"pool_miner_address", kPoolAddress}});
  node.hold_submissions(true);
  CapturedStdout captured;
  start({node.url()}, 2);

  // Every snapshot, taken as fast as the test can, adds up while the miner runs.
  std::atomic<bool> sampling{true};
  std::atomic<int> samples{0}, torn{0};
  std::string first_torn;
  std::thread sampler([&] {
    while (sampling.load()) {
      MiningSnapshot s = engine.snapshot();
      ::testing::AssertionResult sum = books_add_up(s);
      if (!sum && torn++ == 0) first_torn = sum.message();
      ++samples;
    }
  });

  // The old job's solutions pile up behind the held ones.
  ASSERT_TRUE(wait_until(engine, [&](const MiningSnapshot& s) {
    return s.submissions_queued >= 5 &&
           node.submissions().size() == static_cast<size_t>(MiningEngine::kSubmissionThreads);
  }));
  const std::size_t sent_for_old = node.submissions().size();
  // The tip moves; the next poll installs the new job.
  serve(node, new_job, {{"pool_miner_address", kPoolAddress}});
  ASSERT_TRUE(wait_until(engine, [](const MiningSnapshot& s) { return s.block_index == 8; }));
  MiningSnapshot installed = engine.snapshot();
  EXPECT_GE(installed.solutions_stale, 5u) << "the old job's queue was not given up";
  node.hold_submissions(false);
  ASSERT_TRUE(wait_until(engine, [&](const MiningSnapshot&) {
    return node.submissions().size() >= sent_for_old + 6;
  }));
  engine.stop();
  sampling = false;
  sampler.join();
  captured.take();

  // Those held when the job changed were in flight; everything sent after is the new job's.
  std::vector<json> sent = node.submissions();
  ASSERT_EQ(sent_for_old, static_cast<size_t>(MiningEngine::kSubmissionThreads));
  for (std::size_t k = 0; k < sent.size(); ++k) {
    const JobSpec& expected = k < sent_for_old ? old_job : new_job;
    EXPECT_TRUE(solves_job(sent[k], expected, wallet)) << "submission " << k;
  }
  EXPECT_GT(samples.load(), 100);
  EXPECT_EQ(torn.load(), 0) << first_torn;
  MiningSnapshot last = engine.snapshot();
  EXPECT_TRUE(books_add_up(last));
  EXPECT_EQ(last.submissions_queued + last.submissions_in_flight, 0u);
  EXPECT_EQ(last.accepted_shares + last.submit_failures, sent.size());
}

TEST_F(Engine, FailingSubmissionsMoveTheMinerToTheNextNodeOrSaySo) {
  for (bool second_node : {true, false}) {
    FakeNode failing, healthy;
    JobSpec spec;
    spec.target = kOneIn16;
    serve(failing, spec, {{"pool_miner_address", kPoolAddress}});
    serve(healthy, spec, {{"pool_miner_address", kPoolAddress}});
    failing.fail_submit(500, "busy");
    CapturedStdout captured;
    std::vector<std::string> nodes = {failing.url()};
    if (second_node) nodes.push_back(healthy.url());
    start(nodes);
    if (second_node) {
      // Three failures in a row count like three failed polls: the next node takes over, and
      // stays in charge when a later refetch walks the list again.
      EXPECT_TRUE(wait_until(engine, [&](const MiningSnapshot& s) {
        return s.node == healthy.url() && s.accepted_shares >= 3 && s.status == kStatusConnected;
      })) << engine.snapshot().status;
      EXPECT_GE(failing.submissions().size(), 3u);
      const std::size_t failed_before = failing.submissions().size();
      healthy.set_status({{"tip_hash", "moved"}});  // a refetch at the next poll
      EXPECT_TRUE(
          wait_until(engine, [&](const MiningSnapshot&) { return healthy.work_requests() >= 2; }));
      healthy.set_status({{"tip_hash", spec.previous_hash}});
      EXPECT_EQ(engine.snapshot().node, healthy.url());
      EXPECT_LE(failing.submissions().size(), failed_before + MiningEngine::kSubmissionThreads);
    } else {
      // Nowhere to go: the status says why, and successful polls do not cover it up.
      EXPECT_TRUE(wait_until(engine, [&](const MiningSnapshot& s) {
        return s.status == kStatusSubmissionsFailing;
      })) << engine.snapshot().status;
      const int polls = failing.status_requests();
      EXPECT_TRUE(wait_until(
          engine, [&](const MiningSnapshot&) { return failing.status_requests() >= polls + 3; }));
      MiningSnapshot s = engine.snapshot();
      EXPECT_EQ(s.status, kStatusSubmissionsFailing);
      EXPECT_EQ(s.status_reason, failing.url() + ": HTTP status 500: busy");
      EXPECT_GE(s.submit_failures, 3u);
      EXPECT_EQ(s.accepted_shares, 0u);
      // The node heals: its next answer ends the complaint.
      failing.set_submit({{"accepted", true}});
      EXPECT_TRUE(wait_until(engine, [](const MiningSnapshot& s) {
        return s.accepted_shares > 0 && s.status == kStatusConnected;
      })) << engine.snapshot().status;
    }
    engine.stop();
    captured.take();
    EXPECT_TRUE(books_add_up(engine.snapshot()));
  }
}

TEST_F(Engine, StopSendsWhatWaitsWithinTheRequestLimitAndCountsTheRest) {
  // Long enough that the requests held before the stop do not run out while the queue fills on a
  // slow (sanitizer) build: the case that recovers expects every one of them answered.
  engine.timings.request_timeout_seconds = 5;
  for (bool node_recovers : {true, false}) {
    FakeNode node;
    JobSpec spec;
    spec.target = kOneIn256;
    serve(node, spec, {{"pool_miner_address", kPoolAddress}});
    node.hold_submissions(true);
    CapturedStdout captured;
    start({node.url()}, 2);
    ASSERT_TRUE(wait_until(engine, [](const MiningSnapshot& s) {
      return s.submissions_queued >= 8;
    })) << node_recovers;
    const std::uint64_t dropped_before = engine.snapshot().solutions_dropped;
    // The node answers again just after the stop was asked for, or never in time.
    std::thread release;
    if (node_recovers) {
      release = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        node.hold_submissions(false);
      });
    }
    auto before = std::chrono::steady_clock::now();
    engine.stop();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    if (release.joinable()) release.join();
    captured.take();
    // Within one request limit of the stop (plus a loaded machine's margin).
    EXPECT_LT(seconds, engine.timings.request_timeout_seconds + 1.5) << node_recovers;
    MiningSnapshot s = engine.snapshot();
    EXPECT_TRUE(books_add_up(s)) << node_recovers;
    EXPECT_EQ(s.submissions_queued + s.submissions_in_flight, 0u) << node_recovers;
    if (node_recovers) {
      // Everything that waited at the stop, the last pass's finds included, went out and was
      // answered.
      EXPECT_EQ(s.solutions_dropped, dropped_before);
      EXPECT_EQ(s.submit_failures, 0u);
      EXPECT_EQ(s.accepted_shares, node.submissions().size());
      EXPECT_EQ(s.solutions_found, s.accepted_shares + s.solutions_dropped);
    } else {
      EXPECT_GT(s.solutions_dropped, dropped_before);
      EXPECT_GE(s.submit_failures, static_cast<std::uint64_t>(MiningEngine::kSubmissionThreads));
      node.hold_submissions(false);
    }
  }
}

TEST_F(Engine, ABlockClosedByASubmissionFetchesTheNextJobAtOnce) {
  // The status poll is too far away to notice a new tip: only the submission's answer can.
  engine.timings.status_poll_interval = std::chrono::minutes(10);
  struct Case {
    json answer;
    bool refetch;
  } cases[] = {{{{"block_found", true}, {"accepted", true}}, true}, {{{"accepted", true}}, false}};
  for (const Case& c : cases) {
    FakeNode node;
    JobSpec spec;
    spec.target = mining_test::easiest_target();
    serve(node, spec);
    node.set_submit(c.answer);
    start({node.url()});
    ASSERT_TRUE(wait_until(engine, [](const MiningSnapshot& s) { return s.accepted_shares >= 3; }))
        << c.answer.dump();
    if (c.refetch) {
      EXPECT_TRUE(wait_until(engine, [&](const MiningSnapshot&) {
        return node.work_requests() >= 2;
      })) << "the closed job was kept";
    } else {
      EXPECT_EQ(node.work_requests(), 1) << "a plain share does not end the job";
    }
    engine.stop();
  }
}

TEST_F(Engine, SubmissionOutcomesBecomeCountersAndEvents) {
  enum Counted { accepted, block, rejected, stale, failed };
  struct Case {
    const char* what;
    json answer;  // null: the node answers HTTP 500 "busy"
    const char* event;
    Counted counted;  // where the submissions go in the books
  } cases[] = {
      {"block", {{"block_found", true}, {"accepted", true}}, "BLOCK CLOSED! #1234", block},
      {"share", {{"accepted", true}}, "share accepted", accepted},
      {"rejected",
       {{"accepted", false}, {"reason", "digest not below target"}},
       "rejected: digest not below target",
       rejected},
      // The job had moved on at the node: the solution was stale, not wrong.
      {"stale", {{"accepted", false}, {"reason", "stale job"}}, "rejected: stale job", stale},
      {"empty answer", json::object(), "rejected: unknown", rejected},
      {"server error", nullptr, "submit failed: HTTP status 500: busy", failed},
      {"not an object", json::array(),
       "submit failed: [json.exception.type_error.306] cannot use value() with array", failed},
  };
  // Every hash solves the job, so a stop has a full queue to send: a shorter limit bounds it.
  engine.timings.request_timeout_seconds = 2;
  // The texts are compared whole, so that one case's text cannot pass for another's.
  for (const Case& c : cases) {
    FakeNode node;
    JobSpec spec;
    spec.index = 1234;
    spec.target = mining_test::easiest_target();
    serve(node, spec);
    if (c.answer.is_null()) {
      node.fail_submit(500, "busy");
    } else {
      node.set_submit(c.answer);
    }
    start({node.url()});
    std::string event = c.event;
    ASSERT_TRUE(wait_until(engine, [&](const MiningSnapshot& s) { return s.last_event == event; }))
        << c.what << ": " << engine.snapshot().last_event;
    MiningSnapshot s = engine.snapshot();
    engine.stop();
    EXPECT_EQ(s.accepted_shares > 0, c.counted == accepted || c.counted == block) << c.what;
    EXPECT_EQ(s.blocks_found > 0, c.counted == block) << c.what;
    EXPECT_EQ(s.rejected_shares > 0, c.counted == rejected) << c.what;
    EXPECT_EQ(s.submit_failures > 0, c.counted == failed) << c.what;
    // Stale solutions are never sent after a found block; only the node's refusal counts here.
    if (c.counted == stale) {
      EXPECT_GT(s.solutions_stale, 0u) << c.what;
    }
    if (c.counted == block) {
      EXPECT_EQ(s.accepted_shares, s.blocks_found) << c.what;
    }
  }
}

TEST_F(Engine, ErrorInAWorkerStopsTheRunNotTheProgram) {
  FakeNode node;
  JobSpec spec;
  spec.target = mining_test::easiest_target();
  serve(node, spec);
  // An X25519 key cannot sign: the first solution fails to sign.
  Wallet unusable = wallet;
  unusable.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"), EVP_PKEY_free);
  engine.start(unusable, wallet.address, wallet.public_key_hex, {node.url()}, 2);

  ASSERT_TRUE(wait_until(engine, [](const MiningSnapshot& s) { return !s.running; }));
  MiningSnapshot s = engine.snapshot();
  EXPECT_EQ(s.status, "mining stopped: EVP_DigestSignInit failed");
  EXPECT_EQ(s.last_event, "mining stopped: EVP_DigestSignInit failed");
  EXPECT_GT(s.elapsed_seconds, 0.0);  // how long the run lasted, no longer growing
  EXPECT_EQ(s.hashrate, 0.0);
  // The texts stay while the rest of the run winds down.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(engine.snapshot().status, "mining stopped: EVP_DigestSignInit failed");
  EXPECT_TRUE(node.submissions().empty());

  engine.stop();  // joins what is left; the error stays on show, not "stopped"
  EXPECT_EQ(engine.snapshot().status, "mining stopped: EVP_DigestSignInit failed");
  EXPECT_FALSE(engine.coordinator.joinable());
  EXPECT_TRUE(engine.workers.empty());

  // The engine is usable again.
  start({node.url()});
  EXPECT_TRUE(
      wait_until(engine, [](const MiningSnapshot& s) { return s.last_event == "share accepted"; }));
  EXPECT_EQ(engine.snapshot().status, kStatusConnected);
}

}  // namespace
