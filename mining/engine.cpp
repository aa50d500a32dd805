#include "mining/engine.h"

#include <algorithm>

#include "net/printable_text.h"
#include "net/transport.h"

namespace {

// A failure text as the status line carries it: a node's error body may be long and any bytes.
constexpr std::size_t kStatusReasonBytes = 160;

}  // namespace

bool has_job(const MiningEngine::Work& work) {
  return work.index != 0 || !work.previous_hash.empty();
}

MiningEngine::~MiningEngine() { stop(); }

void MiningEngine::start(Wallet run_wallet, std::string run_miner_address,
                         std::string run_miner_pubkey, std::vector<std::string> node_list,
                         int thread_count) {
  stop();

  wallet = std::move(run_wallet);
  miner_address = std::move(run_miner_address);
  miner_pubkey = std::move(run_miner_pubkey);
  threads = std::max(thread_count, 1);
  {
    std::lock_guard<std::mutex> lock(nodes_mutex);
    nodes = std::move(node_list);
    current_node.clear();
  }
  {
    std::lock_guard<std::mutex> lock(work_mutex);
    work = Work{};
    job_serial = 0;
    attempts_at_hit_start = 0;
    hit_difficulty = 0.0;
  }
  attempts = 0;
  consecutive_rejects = 0;
  job_closed = false;
  worker_attempts = std::vector<std::atomic<std::uint64_t>>(static_cast<size_t>(threads));
  work_generation = 0;
  hit_serial = 0;
  solution_queue.reset();
  workers_running = 0;
  submissions_failing = false;
  stopped_by_error = false;
  hashrate = 0.0;
  ended_run_seconds = 0.0;
  {
    // The previous run's outcome would read as this run's.
    std::lock_guard<std::mutex> lock(event_mutex);
    last_event.clear();
  }
  stop_requested = false;
  running = true;
  started_at = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(status_mutex);
    status = kStatusConnecting;
    status_reason.clear();
  }
  http_library_init();
  http_library_held = true;

  try {
    workers.reserve(static_cast<size_t>(threads));
    for (int k = 0; k < threads; ++k) {
      // Counted before the thread exists, so that it is never seen ended before it began.
      workers_running += 1;
      try {
        workers.emplace_back(&MiningEngine::worker_thread, this, k, threads);
      } catch (...) {
        workers_running -= 1;
        throw;
      }
    }
    submitters.reserve(kSubmissionThreads);
    for (int k = 0; k < kSubmissionThreads; ++k)
      submitters.emplace_back(&MiningEngine::submission_thread, this);
    coordinator = std::thread(&MiningEngine::main_loop, this);
  } catch (...) {
    // Threads already started must be joined before the error leaves: a joinable thread
    // destroyed later would end the program.
    stop();
    throw;
  }
}

void MiningEngine::request_stop() {
  stop_requested = true;
  // What waits to be sent goes out within one request's time limit of the stop, so stop still
  // ends within about that limit.
  solution_queue.begin_stop(std::chrono::steady_clock::now() +
                            std::chrono::seconds(timings.request_timeout_seconds));
}

void MiningEngine::stop() {
  // A run that stopped itself on an error is no longer `running` but still has threads to join.
  if (!running.load() && !coordinator.joinable() && workers.empty() && submitters.empty() &&
      !http_library_held)
    return;
  request_stop();
  if (running.exchange(false)) ended_run_seconds = seconds_since_start();
  if (coordinator.joinable()) coordinator.join();
  for (std::thread& worker : workers) {
    if (worker.joinable()) worker.join();
  }
  workers.clear();
  // The submissions in flight are finished and those still waiting sent, all within one request
  // time limit of the stop; what could not be sent by then is counted dropped.
  for (std::thread& submitter : submitters) {
    if (submitter.joinable()) submitter.join();
  }
  submitters.clear();
  if (http_library_held) {
    http_library_cleanup();
    http_library_held = false;
  }
  // Every thread has ended, so nothing overwrites these any more.
  hashrate = 0.0;
  set_status(kStatusStopped);
}

double MiningEngine::seconds_since_start() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_at).count();
}

MiningSnapshot MiningEngine::snapshot() const {
  MiningSnapshot s;
  s.running = running.load();
  {
    std::lock_guard<std::mutex> lock(work_mutex);
    s.has_work = has_job(work);
    s.block_index = work.index;
    s.difficulty = work.difficulty;
    s.verification_score = work.verification_score;
    s.hit = work.hit;
    s.pool_mode = work.has_pool_miner_address;
    s.upstream = work.upstream;
    double difficulty = hit_difficulty.load();
    if (s.has_work && difficulty > 0.0) {
      std::uint64_t now = attempts.load();
      // attempts only grow during a run, but a snapshot must never show a wrapped count.
      std::uint64_t spent = now > attempts_at_hit_start ? now - attempts_at_hit_start : 0;
      s.effort = static_cast<double>(spent) / difficulty;
    }
  }
  {
    std::lock_guard<std::mutex> lock(nodes_mutex);
    s.node = current_node;
  }
  s.hashrate = hashrate.load();
  s.attempts = attempts.load();
  // One reading of the books, so the counts add up.
  const SolutionCounts books = solution_queue.counts();
  s.solutions_found = books.found;
  s.accepted_shares = books.accepted;
  s.blocks_found = books.blocks;
  s.rejected_shares = books.rejected;
  s.solutions_stale = books.stale;
  s.solutions_dropped = books.dropped;
  s.submit_failures = books.failed;
  s.submissions_queued = books.queued;
  s.submissions_in_flight = books.in_flight;
  for (const auto& count : worker_attempts) s.worker_attempts.push_back(count.load());
  s.elapsed_seconds = s.running ? seconds_since_start() : ended_run_seconds.load();
  {
    std::lock_guard<std::mutex> lock(event_mutex);
    s.last_event = last_event;
  }
  {
    std::lock_guard<std::mutex> lock(status_mutex);
    s.status = status;
    s.status_reason = status_reason;
  }
  s.hit_serial = hit_serial.load();
  return s;
}

void MiningEngine::set_status(const std::string& text, const std::string& reason) {
  std::string shown_reason = printable_excerpt(reason, kStatusReasonBytes);
  std::lock_guard<std::mutex> lock(status_mutex);
  if (stopped_by_error.load()) return;
  status = text;
  status_reason = std::move(shown_reason);
}

void MiningEngine::set_last_event(const std::string& text) {
  std::lock_guard<std::mutex> lock(event_mutex);
  if (!stopped_by_error.load()) last_event = text;
}

void MiningEngine::stop_on_error(const std::string& message) {
  // The flag goes up before the texts are written under their locks, so a thread that wrote
  // a text just before has finished, and one writing after sees the flag: the error stays.
  bool first = !stopped_by_error.exchange(true);
  request_stop();
  if (running.exchange(false)) ended_run_seconds = seconds_since_start();
  if (!first) return;
  std::string text = kStoppedByErrorPrefix + message;
  {
    std::lock_guard<std::mutex> lock(status_mutex);
    status = text;
    status_reason.clear();
  }
  {
    std::lock_guard<std::mutex> lock(event_mutex);
    last_event = text;
  }
}
