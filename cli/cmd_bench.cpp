#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/number_text.h"
#include "hash/kordanx.h"

namespace {

// A text shaped like a job's hashed payload (about 300 bytes), with the nonce as its last member.
std::string payload_prefix() {
    return "{\"block_index\":1024,\"classifier_version\":\"v3\",\"dataset_cycle\":7,"
           "\"hit_hash\":\"9f2c4e1a7b3d5f60817263544536271809a0b1c2d3e4f5061728394a5b6c7d8e\","
           "\"miner_address\":\"KRD3f5a0c9e1b2d4f60718293a4b5c6d7e8f9012345\","
           "\"previous_hash\":\"00000a1b2c3d4e5f60718293a4b5c6d7e8f90123456789abcdef0123456789ab\","
           "\"timestamp\":1765800000.25,\"verification_score\":0.9375,\"nonce\":";
}

}  // namespace

int cmd_bench(const Args& args) {
    unsigned hw = std::thread::hardware_concurrency();
    int threads = static_cast<int>(args.int_option("threads", hw ? hw : 1, 1, 1024));
    int seconds = static_cast<int>(args.int_option("seconds", 10, 1, 3600));

    std::printf("KordanX benchmark: %d thread%s, %d s\n", threads, threads == 1 ? "" : "s", seconds);
    auto rom = std::make_unique<uint8_t[]>(KORDANX_ROM_SIZE);
    auto build_start = std::chrono::steady_clock::now();
    const uint8_t seed[32] = {'b', 'e', 'n', 'c', 'h'};
    kordanx_build_rom(seed, sizeof seed, rom.get(), KORDANX_ROM_SIZE);
    double build_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - build_start).count();
    std::printf("  ROM build (32 MiB)   %8.0f ms\n", build_ms);
    std::fflush(stdout);

    std::atomic<bool> stop{false};
    std::vector<unsigned long long> counts(threads, 0);
    std::vector<std::thread> workers;
    const std::string prefix = payload_prefix();
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::string text = prefix;
            uint8_t out[64];
            unsigned long long nonce = static_cast<unsigned long long>(t) << 48;
            unsigned long long done = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                text.resize(prefix.size());
                text += std::to_string(nonce++);
                text += '}';
                kordanx_hash_payload(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                                     rom.get(), KORDANX_ROM_SIZE, out);
                ++done;
            }
            counts[t] = done;
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& w : workers) w.join();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    double total = 0;
    for (int t = 0; t < threads; ++t) {
        double rate = static_cast<double>(counts[t]) / elapsed;
        total += rate;
        std::printf("  thread %-3d           %8s H/s\n", t, with_thousands(rate).c_str());
    }
    std::printf("  total                %8s H/s  (%s H/s per thread)\n", with_thousands(total).c_str(),
                with_thousands(total / threads).c_str());
    return 0;
}
