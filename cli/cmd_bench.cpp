// kordan-cli bench: how fast this machine builds a ROM and hashes payloads, on the path the
// miner uses; with --compare, the portable path and the fast path side by side in one run, and
// the ROM build against the latency of its chained BLAKE2b steps.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/number_text.h"
#include "hash/blake2b.h"
#include "hash/hash_paths.h"
#include "hash/kordanx.h"
#include "mining/rom_cache.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A text shaped like a job's hashed payload (about 300 bytes), with the nonce as its last member.
std::string payload_prefix() {
  return "{\"block_index\":1024,\"classifier_version\":\"v3\",\"dataset_cycle\":7,"
         "\"hit_hash\":\"9f2c4e1a7b3d5f60817263544536271809a0b1c2d3e4f5061728394a5b6c7d8e\","
         "\"miner_address\":\"KRD3f5a0c9e1b2d4f60718293a4b5c6d7e8f9012345\","
         "\"previous_hash\":\"00000a1b2c3d4e5f60718293a4b5c6d7e8f90123456789abcdef0123456789ab\","
         "\"timestamp\":1765800000.25,\"verification_score\":0.9375,\"nonce\":";
}

// Hash rate of `path` on `threads` threads for `seconds`: each thread hashes its own nonces,
// path.lanes payloads per call, as a mining worker does. Returns hashes per second per thread.
std::vector<double> measure_rates(const HashPath& path, const std::uint8_t* rom, int threads,
                                  int seconds) {
  std::atomic<bool> stop{false};
  std::vector<unsigned long long> counts(threads, 0);
  std::vector<std::thread> workers;
  const std::string prefix = payload_prefix();
  const Clock::time_point start = Clock::now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<std::string> texts(path.lanes);
      std::vector<const std::uint8_t*> data(path.lanes);
      std::vector<std::uint32_t> lens(path.lanes);
      std::vector<std::uint8_t> out(KORDANX_DIGEST_SIZE * path.lanes);
      unsigned long long nonce = static_cast<unsigned long long>(t) << 48;
      unsigned long long done = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        for (std::uint32_t l = 0; l < path.lanes; ++l) {
          texts[l] = prefix + std::to_string(nonce++) + "}";
          data[l] = reinterpret_cast<const std::uint8_t*>(texts[l].data());
          lens[l] = static_cast<std::uint32_t>(texts[l].size());
        }
        hash_payloads_on(path, data.data(), lens.data(), path.lanes, rom, KORDANX_ROM_SIZE,
                         out.data());
        done += path.lanes;
      }
      counts[t] = done;
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& w : workers) w.join();
  const double elapsed = ms_since(start) / 1000.0;
  std::vector<double> rates;
  for (unsigned long long count : counts) rates.push_back(static_cast<double>(count) / elapsed);
  return rates;
}

double print_rates(const HashPath& path, const std::vector<double>& rates) {
  std::printf("  path %s, %u payload%s per pass\n", path.name, path.lanes,
              path.lanes == 1 ? "" : "s");
  double total = 0;
  for (std::size_t t = 0; t < rates.size(); ++t) {
    total += rates[t];
    std::printf("  thread %-3zu           %8s H/s\n", t, with_thousands(rates[t]).c_str());
  }
  std::printf("  total                %8s H/s  (%s H/s per thread)\n",
              with_thousands(total).c_str(),
              with_thousands(total / static_cast<double>(rates.size())).c_str());
  std::fflush(stdout);
  return total;
}

// The time the ROM's 1,048,576 chained BLAKE2b-512 steps take by themselves: each waits on the
// one before, so no build can be faster than this.
double chained_floor_ms() {
  std::uint64_t value[8] = {0x62656e6368};
  const Clock::time_point start = Clock::now();
  for (std::uint32_t i = 0; i < KORDANX_ROM_SIZE / 32; ++i) {
    std::uint64_t next[8];
    blake2b_chain_words(value, next);
    __builtin_memcpy(value, next, sizeof value);
  }
  const double ms = ms_since(start);
  if (value[0] == 42) std::printf(" ");  // keeps the chain from being optimised away
  return ms;
}

}  // namespace

int cmd_bench(const Args& args) {
  unsigned hw = std::thread::hardware_concurrency();
  int threads = static_cast<int>(args.int_option("threads", hw ? hw : 1, 1, 1024));
  int seconds = static_cast<int>(args.int_option("seconds", 10, 1, 3600));
  const bool compare = args.option("compare").has_value();

  const char* setting = std::getenv("KORDAN_CPU");
  if (setting && !is_known_hash_path_setting(setting)) {
    std::fprintf(
        stderr,
        "KORDAN_CPU=%s is not a known setting (generic, avx2, avx512); using the best path\n",
        setting);
  }
  const HashPath& fast = process_hash_path();  // what the miner's workers use
  std::printf("KordanX benchmark: %d thread%s, %d s%s, hash path %s\n", threads,
              threads == 1 ? "" : "s", seconds, compare ? " per path" : "", fast.name);

  const std::uint8_t seed[32] = {'b', 'e', 'n', 'c', 'h'};
  Clock::time_point start = Clock::now();
  std::shared_ptr<std::uint8_t[]> rom = allocate_rom_memory(KORDANX_ROM_SIZE);
  kordanx_build_rom(seed, sizeof seed, rom.get(), KORDANX_ROM_SIZE);
  std::printf("  ROM build (32 MiB)   %8.0f ms\n", ms_since(start));
  if (compare) {
    start = Clock::now();
    kordanx_build_rom(seed, sizeof seed, rom.get(), KORDANX_ROM_SIZE);
    const double again = ms_since(start);
    const double floor = chained_floor_ms();
    std::printf("  ROM build again      %8.0f ms  (memory already in place)\n", again);
    std::printf(
        "  chained floor        %8.0f ms  (1,048,576 chained BLAKE2b-512 steps alone, %.0f ns "
        "each)\n",
        floor, floor * 1e6 / (KORDANX_ROM_SIZE / 32));
    std::printf("  build over floor     %+7.1f %%\n", (again / floor - 1) * 100);
  }
  std::fflush(stdout);

  if (!compare) {
    print_rates(fast, measure_rates(fast, rom.get(), threads, seconds));
    return 0;
  }
  const HashPath generic = choose_hash_path("generic");
  const double scalar_total =
      print_rates(generic, measure_rates(generic, rom.get(), threads, seconds));
  const double fast_total = print_rates(fast, measure_rates(fast, rom.get(), threads, seconds));
  std::printf("ratio: %.2f\n", fast_total / scalar_total);
  return 0;
}
