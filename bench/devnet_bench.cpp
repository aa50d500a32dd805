// How long kordan-devnet takes to judge a share once the epoch ROM exists, beside its parts (one
// KordanX payload hash, one Ed25519 verification) and beside a plain /status round trip over HTTPS.
// The shares judged miss the target, so they take the whole path (find the job by its signature,
// check it) without closing a block, and can be judged again and again.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "devnet/node.h"
#include "devnet/testing/devnet_process.h"
#include "devnet/testing/share_solver.h"
#include "devnet/testing/slow_clients.h"
#include "devnet/verify.h"
#include "hash/kordanx.h"
#include "net/transport.h"
#include "net/trust_roots.h"
#include "wallet/keys.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct InProcessNode {
  std::string dir = (fs::temp_directory_path() / "kordan-devnet-bench").string();
  Node node;
  Wallet miner = devnet_testing::new_test_wallet();
  json weak_share;

  // `older_jobs`: how many newer jobs the node tries before it reaches the share's own.
  explicit InProcessNode(int older_jobs) {
    fs::remove_all(dir);
    DevnetOptions options;
    options.difficulty = 1000000;
    options.block_interval = 0;
    open_node(node, options, dir);
    Job job = current_job(node, std::nullopt);
    epoch_rom(node.roms, job.payload.index,
              job.payload.dataset_cycle);  // built once per epoch, not timed
    weak_share = devnet_testing::find_share(work_json(job, U256{}), miner, false).body;
    for (int i = 0; i < older_jobs; ++i)
      current_job(node, "KRD" + std::string(39, '0') + std::to_string(i % 10));
  }
  ~InProcessNode() { fs::remove_all(dir); }
};

void JudgeShare_InProcess(benchmark::State& state) {
  InProcessNode bench(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ShareVerdict verdict = judge_share(bench.node, bench.weak_share);
    if (verdict.reason != "digest not below target") state.SkipWithError(verdict.reason.c_str());
  }
}
BENCHMARK(JudgeShare_InProcess)->Arg(0)->Arg(3)->Arg(15)->Unit(benchmark::kMicrosecond);

void Part_KordanxHashPayload(benchmark::State& state) {
  std::vector<std::uint8_t> rom(KORDANX_ROM_SIZE);
  std::uint8_t seed[32] = {1};
  kordanx_build_rom(seed, 32, rom.data(), KORDANX_ROM_SIZE);
  std::string text(420, 'x');
  std::uint8_t digest[64];
  for (auto _ : state) {
    kordanx_hash_payload(reinterpret_cast<const std::uint8_t*>(text.data()),
                         static_cast<uint32_t>(text.size()), rom.data(), KORDANX_ROM_SIZE, digest);
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(Part_KordanxHashPayload)->Unit(benchmark::kMicrosecond);

void Part_Ed25519Verify(benchmark::State& state) {
  Wallet miner = devnet_testing::new_test_wallet();
  std::string message(64, 'a');
  std::string signature = sign_message_b64(miner.key.get(), message);
  auto key = *parse_public_key_hex(miner.public_key_hex);
  for (auto _ : state) benchmark::DoNotOptimize(verify_signature_b64(key, message, signature));
}
BENCHMARK(Part_Ed25519Verify)->Unit(benchmark::kMicrosecond);

// Over HTTPS to the real program, one new connection per request as the miner makes them.
struct RunningDevnet {
  devnet_testing::DevnetProcess process =
      devnet_testing::start_devnet({"--difficulty", "1000000", "--block-interval", "0"});
  RunningDevnet() {
    trust_roots::replace_for_testing(devnet_testing::read_text_file(process.ca_path));
  }
  ~RunningDevnet() { trust_roots::restore_embedded(); }
};

void Https_Status(benchmark::State& state) {
  RunningDevnet devnet;
  for (auto _ : state) benchmark::DoNotOptimize(http_get_json(devnet.process.url + "/status"));
}
BENCHMARK(Https_Status)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sixteen clients at once, each a new connection per request: requests per second served.
void Https_Status_16Clients(benchmark::State& state) {
  static RunningDevnet devnet;  // one for all the threads, stopped at exit
  if (state.thread_index() == 0)
    trust_roots::replace_for_testing(devnet_testing::read_text_file(devnet.process.ca_path));
  for (auto _ : state) benchmark::DoNotOptimize(http_get_json(devnet.process.url + "/status"));
  // Summed over the threads: what the devnet served in all.
  state.counters["requests"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Https_Status_16Clients)
    ->Threads(16)
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One client while sixteen others hold connections, trickling a header byte a second.
void Https_Status_Beside16SlowClients(benchmark::State& state) {
  RunningDevnet devnet;
  devnet_testing::TricklingClients slow(devnet_testing::port_of_url(devnet.process.url), 16);
  if (slow.handshaken() != 16) state.SkipWithError("the slow clients could not connect");
  for (auto _ : state) benchmark::DoNotOptimize(http_get_json(devnet.process.url + "/status", 5));
  if (slow.open() != 16) state.SkipWithError("slow clients were cut off during the run");
}
BENCHMARK(Https_Status_Beside16SlowClients)->Unit(benchmark::kMillisecond)->UseRealTime();

void Https_SubmitWork(benchmark::State& state) {
  RunningDevnet devnet;
  json share = devnet_testing::find_share(http_get_json(devnet.process.url + "/work"),
                                          devnet_testing::new_test_wallet(), false)
                   .body;
  for (auto _ : state) {
    json answer = http_post_json(devnet.process.url + "/submit_work", share);
    if (answer.value("reason", "") != "digest not below target")
      state.SkipWithError(answer.dump().c_str());
  }
}
BENCHMARK(Https_SubmitWork)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
