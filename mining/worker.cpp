// A worker thread: copies the current job, takes its ROM from the cache and tries nonces a pass
// at a time (as many as the hash computes side by side), handing every digest that falls
// below the job's target to the submission threads. A new job is noticed before the next pass.
#include <exception>
#include <memory>
#include <vector>

#include "hash/kordanx.h"
#include "mining/attempt.h"
#include "mining/attempt_counting.h"
#include "mining/engine.h"
#include "mining/rom_cache.h"
#include "mining/submission.h"
#include "mining/thread_priority.h"
#include "net/canonical_json.h"

namespace {

void run_worker(MiningEngine& engine, int worker_index, int worker_count) {
  MiningEngine::Work job;
  std::uint64_t job_serial = 0;
  std::optional<std::uint64_t> job_generation;  // none until the first job is copied
  canonical_json::HashPayload payload;
  Rom rom;
  std::uint64_t nonce = 0;
  std::uint64_t pending_attempts = 0;
  const std::uint32_t lanes = kordanx_batch_lanes();
  const std::uint64_t step = static_cast<std::uint64_t>(worker_count);
  std::vector<std::uint8_t> digests(KORDANX_DIGEST_SIZE * lanes);
  std::unique_ptr<bool[]> solved(new bool[lanes]);
  RomCache& rom_cache = process_rom_cache();

  while (!engine.stop_requested.load()) {
    std::uint64_t generation = engine.work_generation.load();
    if (generation != job_generation) {
      {
        std::lock_guard<std::mutex> lock(engine.work_mutex);
        job = engine.work;
        job_serial = engine.job_serial;
      }
      if (!has_job(job)) {
        // No job yet: look again shortly, without recording the generation.
        std::this_thread::sleep_for(engine.timings.empty_job_retry);
        continue;
      }
      // Every refresh starts at a new random point, so workers (and miners) rarely overlap.
      nonce = random_start_nonce(worker_index);
      rom = rom_for_seed(rom_cache, rom_seed_text(job.index, job.dataset_cycle));
      payload = hash_payload_of(job);
    }

    attempt_nonces(payload, nonce, step, lanes, rom.get(), rom_cache.rom_bytes, job.target,
                   digests.data(), solved.get());
    // The submission threads send them: a slow node does not hold up the hashing. Solutions of
    // the pass that saw a stop are handed over too; stop decides whether there is time to send.
    for (std::uint32_t k = 0; k < lanes; ++k) {
      if (solved[k])
        hand_over_solution(engine, job, job_serial, nonce + k * step,
                           digests.data() + KORDANX_DIGEST_SIZE * k);
    }
    nonce += lanes * step;

    pending_attempts += lanes;
    if (pending_attempts >= attempt_batch_size(engine.hit_difficulty.load())) {
      engine.attempts += pending_attempts;
      engine.worker_attempts[static_cast<size_t>(worker_index)] += pending_attempts;
      pending_attempts = 0;
    }
    job_generation = generation;
  }
}

}  // namespace

void MiningEngine::worker_thread(int worker_index, int worker_count) {
  // Hashing takes whatever processor time it gets; the desktop comes first. A system that
  // refuses a lower priority still mines, just less politely.
  if (mining_priority_lowered()) lower_current_thread_priority();
  // Anything thrown here (the random source, signing, the 32 MiB allocation) ends this run
  // with the reason on show, never the whole program.
  try {
    run_worker(*this, worker_index, worker_count);
  } catch (const std::exception& e) {
    stop_on_error(e.what());
  } catch (...) {
    stop_on_error("unexpected error in a mining thread");
  }
  // Nothing more comes from this worker: the submission threads may end once the rest is sent.
  workers_running -= 1;
  solution_queue.wake();
}
