// What the mining engine costs on top of the bare hash, and what it holds in memory.
//
// KordanCliBench runs `kordan-cli bench --threads 2` (the raw hash on two threads) and reads its
// total; EngineMining runs a two-thread MiningEngine for as long against an HTTPS node on
// 127.0.0.1 whose job no digest can solve (target 0), so no submission ever interferes. Its
// difficulty of 8,000 makes workers publish every 200 attempts, the most frequent the engine ever
// does, so the shared counter costs its most. Run the two interleaved and compare their H/s:
//   build/default/bench/mining_bench --benchmark_enable_random_interleaving=true
//
// EngineMiningSlowNode does the same against a pool node that is slow to answer submissions (or
// never answers them in time): the workers must not notice.
//
// On a busy machine the two whole runs differ by more than the engine costs, so the cost of one
// attempt is also measured on its own, single-threaded: the bare hash of a payload-sized text
// against a worker's whole attempt (canonical text, hash, target comparison, batched counting).
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O1 (the sanitizer presets) reports std::regex's internal std::function as "may be
// used uninitialized": a known false positive inside libstdc++'s <regex>. Silenced for this file,
// before any header brings <functional> in.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hash/kordanx.h"
#include "mining/attempt.h"
#include "mining/attempt_counting.h"
#include "mining/engine.h"
#include "mining/rom_cache.h"
#include "mining/tests/fake_node.h"

namespace {

constexpr int kSeconds = 8;

// Resident set size of this process, in MiB (VmRSS of /proc/self/status).
double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct BenchResult {
  double total_hps = 0.0;    // as kordan-cli bench prints it
  double cpu_seconds = 0.0;  // of its hashing, the ROM build left out
};

BenchResult kordan_cli_bench() {
  std::string command =
      std::string(KORDAN_CLI_PROGRAM) + " bench --threads 2 --seconds " + std::to_string(kSeconds);
  double cpu_before = children_cpu_seconds();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  double cpu = children_cpu_seconds() - cpu_before;
  std::smatch total, rom;
  if (!std::regex_search(out, total, std::regex(R"(total +([0-9,]+) H/s)")) ||
      !std::regex_search(out, rom, std::regex(R"(ROM build \(32 MiB\) +([0-9]+) ms)"))) {
    throw std::runtime_error(out);
  }
  BenchResult result;
  result.total_hps = std::stod(std::regex_replace(total[1].str(), std::regex(","), ""));
  result.cpu_seconds = cpu - std::stod(rom[1].str()) / 1000.0;
  return result;
}

MiningEngine::Work sample_job() {
  MiningEngine::Work job;
  job.index = 1024;
  job.timestamp = 1765800000.25;
  job.hit_hash = "9f2c4e1a7b3d5f60817263544536271809a0b1c2d3e4f5061728394a5b6c7d8e";
  job.previous_hash = "00000a1b2c3d4e5f60718293a4b5c6d7e8f90123456789abcdef0123456789ab";
  job.verification_score = 0.9375;
  job.transfer_hash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  job.difficulty = 8000;
  job.dataset_cycle = 7;
  job.classifier_version = "v3";
  job.pool_miner_address = "KRD3f5a0c9e1b2d4f60718293a4b5c6d7e8f9012345";
  job.target = U256{};
  return job;
}

// The loop of `kordan-cli bench`: payload-sized texts whose nonces change every time (a repeated
// text would find its ROM reads in the cache and flatter the hash), one pass of the hash path at
// a time. Items are hashes.
void BareHashOfPayloadText(benchmark::State& state) {
  Rom rom = rom_for_seed(process_rom_cache(), rom_seed_text(1024, 7));
  canonical_json::HashPayload payload = hash_payload_of(sample_job());
  std::string text = canonical_json::serialize(payload);
  const std::string prefix = text.substr(0, text.find("\"nonce\": ") + 10);
  const std::uint32_t lanes = kordanx_batch_lanes();
  std::vector<std::string> texts(lanes);
  std::vector<const std::uint8_t*> data(lanes);
  std::vector<std::uint32_t> lens(lanes);
  std::vector<std::uint8_t> digests(64 * lanes);
  std::uint64_t nonce = 1234567890123ull;
  for (auto _ : state) {
    for (std::uint32_t l = 0; l < lanes; ++l) {
      texts[l] = prefix + std::to_string(nonce) + "}";
      nonce += 2;
      data[l] = reinterpret_cast<const std::uint8_t*>(texts[l].data());
      lens[l] = static_cast<std::uint32_t>(texts[l].size());
    }
    kordanx_hash_payload_batch(data.data(), lens.data(), lanes, rom.get(), KORDANX_ROM_SIZE,
                               digests.data());
    benchmark::DoNotOptimize(digests.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * lanes);
}
BENCHMARK(BareHashOfPayloadText)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// A worker's pass: the canonical texts, the hashes, the target checks and the attempt counting.
void WorkerAttempt(benchmark::State& state) {
  Rom rom = rom_for_seed(process_rom_cache(), rom_seed_text(1024, 7));
  MiningEngine::Work job = sample_job();
  canonical_json::HashPayload payload = hash_payload_of(job);
  std::atomic<double> hit_difficulty{8000.0};  // batches of 200: the most counter traffic
  std::atomic<std::uint64_t> attempts{0};
  const std::uint32_t lanes = kordanx_batch_lanes();
  std::uint64_t nonce = 1234567890123ull;
  std::uint64_t pending = 0;
  std::vector<std::uint8_t> digests(64 * lanes);
  std::unique_ptr<bool[]> solved(new bool[lanes]);
  for (auto _ : state) {
    attempt_nonces(payload, nonce, 2, lanes, rom.get(), KORDANX_ROM_SIZE, job.target,
                   digests.data(), solved.get());
    benchmark::DoNotOptimize(solved.get());
    nonce += 2 * lanes;
    pending += lanes;
    if (pending >= attempt_batch_size(hit_difficulty.load())) {
      attempts += pending;
      pending = 0;
    }
  }
  benchmark::DoNotOptimize(attempts.load());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * lanes);
}
BENCHMARK(WorkerAttempt)->Repetitions(5)->Unit(benchmark::kMicrosecond);

void CanonicalTextOnly(benchmark::State& state) {
  canonical_json::HashPayload payload = hash_payload_of(sample_job());
  for (auto _ : state) {
    payload.nonce += 2;
    benchmark::DoNotOptimize(canonical_json::serialize(payload));
  }
}
BENCHMARK(CanonicalTextOnly)->Repetitions(5)->Unit(benchmark::kMicrosecond);

void KordanCliBench(benchmark::State& state) {
  for (auto _ : state) {
    BenchResult result = kordan_cli_bench();
    state.SetIterationTime(kSeconds);
    state.counters["H/s"] = result.total_hps;
    // Hashes per CPU second: what one hash costs, whatever else the machine is doing.
    state.counters["H/cpu_s"] = result.total_hps * kSeconds / result.cpu_seconds;
  }
}
BENCHMARK(KordanCliBench)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kSecond);

// What a two-thread engine did in kSeconds of mining on `node_url`, from the moment the ROM is
// built (first run only) and both workers are hashing. The engine is left running.
struct MiningWindow {
  MiningSnapshot first, last;
  double cpu_seconds = 0;
  double seconds = 0;
  double hashes() const { return static_cast<double>(last.attempts - first.attempts); }
};

MiningWindow mine_for_a_while(MiningEngine& engine, const Wallet& wallet,
                              const std::string& node_url) {
  engine.start(wallet, wallet.address, wallet.public_key_hex, {node_url}, 2);
  while (engine.snapshot().attempts < 2000)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  MiningWindow window;
  window.first = engine.snapshot();
  double cpu0 = process_cpu_seconds();
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  window.last = engine.snapshot();
  window.cpu_seconds = process_cpu_seconds() - cpu0;
  window.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return window;
}

void EngineMining(benchmark::State& state) {
  mining_test::TrustFakeNodes trust;
  mining_test::FakeNode node;
  mining_test::JobSpec job;  // target 0, difficulty 8000
  node.set_work(mining_test::job_answer(job));
  node.set_status({{"tip_hash", job.previous_hash}});
  Wallet wallet = mining_test::make_test_wallet();

  for (auto _ : state) {
    double before_mib = resident_mib();
    MiningEngine engine;
    MiningWindow window = mine_for_a_while(engine, wallet, node.url());
    double mining_mib = resident_mib();
    engine.stop();

    state.SetIterationTime(window.seconds);
    state.counters["H/s"] = window.hashes() / window.seconds;
    state.counters["H/cpu_s"] = window.hashes() / window.cpu_seconds;
    state.counters["RSS_MiB"] = mining_mib;
    state.counters["RSS_before_MiB"] = before_mib;
  }
}
BENCHMARK(EngineMining)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kSecond);

// Mining against a node that is slow to answer /submit_work, as a miner is judged: by the rate
// it keeps and what it gets credited for. A pool job of share difficulty 4,000 (about ten shares
// a second on two threads here) from an HTTPS node on 127.0.0.1 whose every answer to a
// submission comes after the given milliseconds; -1: one that holds every answer past the
// request's time limit. Compare its H/s with EngineMining's and KordanCliBench's, interleaved:
//   build/default/bench/mining_bench --benchmark_filter='Engine|KordanCli'
//     --benchmark_enable_random_interleaving=true   (one command line)
void EngineMiningSlowNode(benchmark::State& state) {
  const long delay_ms = static_cast<long>(state.range(0));
  mining_test::TrustFakeNodes trust;
  mining_test::FakeNode node;
  mining_test::JobSpec job;
  job.difficulty = 4000;
  job.target = "28948022309329048855892746252171976963317496166410141009864396001978282409";
  nlohmann::json answer = mining_test::job_answer(job);
  answer["pool_miner_address"] = "KRD" + std::string(40, 'c');
  node.set_work(answer);
  node.set_status({{"tip_hash", job.previous_hash}});
  if (delay_ms >= 0) {
    node.delay_submissions(std::chrono::milliseconds(delay_ms));
  } else {
    node.hold_submissions(true);
  }
  Wallet wallet = mining_test::make_test_wallet();
  std::fflush(stdout);  // the pool's crediting notice goes with the run, not into the table

  for (auto _ : state) {
    MiningEngine engine;
    MiningWindow window = mine_for_a_while(engine, wallet, node.url());
    engine.stop();
    MiningSnapshot stopped = engine.snapshot();

    state.SetIterationTime(window.seconds);
    state.counters["H/s"] = window.hashes() / window.seconds;
    // Hashes per CPU second of the whole process (node included): what a slow node costs in
    // work, whatever else the machine is doing.
    state.counters["H/cpu_s"] = window.hashes() / window.cpu_seconds;
    state.counters["accepted/s"] =
        static_cast<double>(window.last.accepted_shares - window.first.accepted_shares) /
        window.seconds;
    state.counters["found"] = static_cast<double>(stopped.solutions_found);
    state.counters["accepted"] = static_cast<double>(stopped.accepted_shares);
    state.counters["stale"] = static_cast<double>(stopped.solutions_stale);
    state.counters["failed"] = static_cast<double>(stopped.submit_failures);
    state.counters["dropped"] = static_cast<double>(stopped.solutions_dropped);
  }
  node.hold_submissions(false);
}
BENCHMARK(EngineMiningSlowNode)
    ->Arg(0)
    ->Arg(300)
    ->Arg(-1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
