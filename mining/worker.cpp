// A worker thread: copies the current job, takes its ROM from the cache and tries nonces one
// after another, submitting every digest that falls below the job's target.
#include <exception>

#include "hash/kordanx.h"
#include "mining/attempt_counting.h"
#include "mining/engine.h"
#include "mining/rom_cache.h"
#include "mining/submission.h"
#include "net/canonical_json.h"

namespace {

canonical_json::HashPayload payload_of(const MiningEngine::Work& job) {
    canonical_json::HashPayload p;
    p.index = job.index;
    p.timestamp = job.timestamp;
    p.hit_hash = job.hit_hash;
    p.previous_hash = job.previous_hash;
    p.verification_score = job.verification_score;
    p.miner_address = job.pool_miner_address;  // the pool's payout address, or the miner's own
    p.transfer_hash = job.transfer_hash;
    p.difficulty = job.difficulty;
    p.dataset_cycle = job.dataset_cycle;
    p.classifier_version = job.classifier_version;
    return p;
}

void run_worker(MiningEngine& engine, int worker_index, int worker_count) {
    MiningEngine::Work job;
    std::optional<std::uint64_t> job_generation;  // none until the first job is copied
    canonical_json::HashPayload payload;
    Rom rom;
    std::uint64_t nonce = 0;
    std::uint64_t pending_attempts = 0;
    std::uint8_t digest[KORDANX_DIGEST_SIZE];
    RomCache& rom_cache = process_rom_cache();

    while (!engine.stop_requested.load()) {
        std::uint64_t generation = engine.work_generation.load();
        if (generation != job_generation) {
            {
                std::lock_guard<std::mutex> lock(engine.work_mutex);
                job = engine.work;
            }
            if (!has_job(job)) {
                // No job yet: look again shortly, without recording the generation.
                std::this_thread::sleep_for(engine.timings.empty_job_retry);
                continue;
            }
            // Every refresh starts at a new random point, so workers (and miners) rarely overlap.
            nonce = random_start_nonce(worker_index);
            rom = rom_for_seed(rom_cache, rom_seed_text(job.index, job.dataset_cycle));
            payload = payload_of(job);
        }

        payload.nonce = nonce;
        std::string text = canonical_json::serialize(payload);
        kordanx_hash_payload(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()),
                             rom.get(), rom_cache.rom_bytes, digest);
        if (job.target && digest_below_target(digest, *job.target)) submit_solution(engine, job.index, nonce, digest);
        nonce += static_cast<std::uint64_t>(worker_count);

        if (++pending_attempts >= attempt_batch_size(engine.hit_difficulty.load())) {
            engine.attempts += pending_attempts;
            pending_attempts = 0;
        }
        job_generation = generation;
    }
}

}  // namespace

void MiningEngine::worker_thread(int worker_index, int worker_count) {
    // Anything thrown here (the random source, signing, the 32 MiB allocation) ends this run
    // with the reason on show, never the whole program.
    try {
        run_worker(*this, worker_index, worker_count);
    } catch (const std::exception& e) {
        stop_on_error(e.what());
    } catch (...) {
        stop_on_error("unexpected error in a mining thread");
    }
}
