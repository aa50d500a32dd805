// The miner: one coordinator thread that finds jobs and watches the node, and N worker threads
// that hash nonces and submit solutions. The UI drives it with start, stop and snapshot only;
// everything it shows comes from a MiningSnapshot, a self-contained value copy.
#pragma once
#include <atomic>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mining/solution_queue.h"
#include "net/u256.h"
#include "wallet/wallet.h"

// The candidate hit the current job is about.
struct MiningHit {
  std::string source_name;
  std::string top_hit_id;  // a different value means a new hit
  double freq_mhz = 0.0;
  double drift_rate = 0.0;  // Hz per second
  double snr = 0.0;
  double ra = 0.0;
  double dec = 0.0;
};

// What the UI reads: a copy of the miner's state, consistent per group of fields (job, node,
// counters, texts), not across groups.
struct MiningSnapshot {
  bool running = false;
  bool has_work = false;
  std::string node;
  std::int64_t block_index = 0;
  std::int64_t difficulty = 0;
  double verification_score = 0.0;
  MiningHit hit;
  bool pool_mode = false;
  std::string upstream;
  double hashrate = 0.0;  // attempts per second over the last few seconds
  std::uint64_t attempts = 0;
  // The books on found solutions, read together: solutions_found = accepted_shares +
  // rejected_shares + solutions_stale + solutions_dropped + submit_failures + submissions_queued
  // + submissions_in_flight.
  std::uint64_t solutions_found = 0;
  std::uint64_t accepted_shares = 0;  // accepted shares and found blocks
  std::uint64_t blocks_found = 0;
  std::uint64_t rejected_shares = 0;     // refused by the node, for another reason than a stale job
  std::uint64_t solutions_stale = 0;     // their job had moved on: not sent, or refused as stale
  std::uint64_t solutions_dropped = 0;   // not sent: no room, or no time left at stop
  std::uint64_t submit_failures = 0;     // sent, but the request failed
  std::uint64_t submissions_queued = 0;  // waiting to be sent
  std::uint64_t submissions_in_flight = 0;     // sent, not answered yet
  std::vector<std::uint64_t> worker_attempts;  // attempts per worker, in worker order
  double elapsed_seconds = 0.0;                // the run so far; after it ended, its whole length
  std::string last_event;                      // emptied when a run starts
  std::string status;
  // Why `status` says "no work..." or "reconnecting...": the last failure, shortened and
  // printable; empty otherwise.
  std::string status_reason;
  std::uint64_t hit_serial = 0;  // jobs with a new hit installed in this run
  double effort = 0.0;           // attempts on the current hit / its difficulty
};

// How long the miner waits between its steps. Production uses these values; tests shorten them.
struct MiningTimings {
  std::chrono::milliseconds pass_pause{200};             // between coordinator passes
  std::chrono::milliseconds status_poll_interval{3000};  // /status of the current node
  std::chrono::milliseconds hashrate_sample_interval{1000};
  std::chrono::milliseconds empty_job_retry{50};  // a worker waiting for the first job
  long request_timeout_seconds = 5;               // every request to a node
};

// Texts of the coordinator's `status`.
inline constexpr const char* kStatusConnecting = "connecting...";
inline constexpr const char* kStatusConnected = "connected";
inline constexpr const char* kStatusNoWork = "no work available on any node";
inline constexpr const char* kStatusReconnecting = "reconnecting...";
// The node answers its polls but its /submit_work keeps failing.
inline constexpr const char* kStatusSubmissionsFailing = "submissions failing";
inline constexpr const char* kStatusStopped = "stopped";
// A run ended by an error inside one of its threads shows this, then the error's message, in
// both `status` and `last_event`.
inline constexpr const char* kStoppedByErrorPrefix = "mining stopped: ";

struct MiningEngine {
  // One job from a node (filled by fetch_work, mining/work_fetch.h).
  struct Work {
    std::int64_t index = 0;
    double timestamp = 0.0;
    std::string hit_hash;
    std::string previous_hash;
    double verification_score = 0.0;
    std::string transfer_hash;
    std::int64_t difficulty = 0;  // expected attempts per solution
    std::int64_t dataset_cycle = 1;
    std::string classifier_version;
    std::optional<U256> target;      // a digest strictly below it solves the job
    std::string pool_miner_address;  // the address the hashed text credits
    MiningHit hit;
    bool has_pool_miner_address = false;  // a pool job
    std::string upstream;
  };

  std::atomic<bool> running{false};
  std::atomic<bool> stop_requested{false};
  std::thread coordinator;              // UI thread only
  std::vector<std::thread> workers;     // UI thread only
  std::vector<std::thread> submitters;  // UI thread only

  // Written by start before the run's threads exist, read-only while it runs.
  Wallet wallet;
  std::string miner_address;
  std::string miner_pubkey;
  int threads = 1;

  mutable std::mutex work_mutex;
  Work work;  // guarded by work_mutex
  std::atomic<std::uint64_t> work_generation{0};
  std::atomic<std::uint64_t> hit_serial{0};
  // Raised when an installed job differs from the one before in what is hashed: solutions of an
  // older serial can no longer be credited. 0 before the first job.
  std::uint64_t job_serial = 0;             // guarded by work_mutex
  std::uint64_t attempts_at_hit_start = 0;  // guarded by work_mutex
  std::atomic<double> hit_difficulty{0.0};  // written under work_mutex

  mutable std::mutex nodes_mutex;
  std::string current_node;        // guarded by nodes_mutex
  std::vector<std::string> nodes;  // guarded by nodes_mutex

  std::atomic<std::uint64_t> attempts{0};
  std::atomic<std::int32_t> consecutive_rejects{0};
  std::atomic<bool> job_closed{false};  // a submission closed the block: fetch the next job now
  // Each worker's share of `attempts`, added with it; sized by start before the workers exist.
  std::vector<std::atomic<std::uint64_t>> worker_attempts;

  // Workers hand their solutions to this queue and go on hashing; kSubmissionThreads submission
  // threads send them, so that many are in flight to the node at once and a slow node costs
  // neither hashing nor share rate. It also keeps the books on every solution found.
  static constexpr int kSubmissionThreads = 4;
  SolutionQueue solution_queue;
  std::atomic<int> workers_running{0};  // workers not yet ended: they may still hand over
  // The coordinator saw submissions fail in a row and says so; an answered submission clears it.
  std::atomic<bool> submissions_failing{false};

  mutable std::mutex event_mutex;
  std::string last_event;  // guarded by event_mutex

  mutable std::mutex status_mutex;
  std::string status;         // guarded by status_mutex
  std::string status_reason;  // guarded by status_mutex

  std::atomic<double> hashrate{0.0};
  std::chrono::steady_clock::time_point started_at{};
  // Length of the last run once it has ended, so that a stopped miner shows how long it ran.
  std::atomic<double> ended_run_seconds{0.0};

  // Set before start; tests shorten the waits.
  MiningTimings timings;

  // Set when an error inside a thread ended the run: from then on its texts stay as the error
  // left them. Cleared by start.
  std::atomic<bool> stopped_by_error{false};
  // start initialised the HTTP library and stop has yet to release it (UI thread only).
  bool http_library_held = false;

  MiningEngine() = default;
  MiningEngine(const MiningEngine&) = delete;
  MiningEngine& operator=(const MiningEngine&) = delete;
  ~MiningEngine();

  // Begins a run with `thread_count` workers (at least 1), stopping any earlier run first.
  // Throws std::system_error when a thread cannot be started (nothing is left running).
  void start(Wallet run_wallet, std::string run_miner_address, std::string run_miner_pubkey,
             std::vector<std::string> node_list, int thread_count);

  // Ends the run and joins its threads (up to one request's time limit); then the miner shows
  // "stopped" (unless an error ended the run) and a hash rate of 0. Does nothing when no run is
  // active.
  void stop();

  MiningSnapshot snapshot() const;

  // Seconds since `started_at`.
  double seconds_since_start() const;

  // Thread bodies (mining/coordinator.cpp, mining/worker.cpp, mining/submission.cpp).
  void main_loop();
  void worker_thread(int worker_index, int worker_count);
  void submission_thread();
  // Asks every thread of the run to end; the submission threads may still send what waits until
  // one request time limit from now.
  void request_stop();

  // Shared helpers of the thread bodies. Texts written after a run was stopped by an error
  // are dropped, so the error stays visible.
  // `reason` says why, for the statuses that report a failure.
  void set_status(const std::string& text, const std::string& reason = {});
  void set_last_event(const std::string& text);
  // Ends the run from inside one of its threads: shows the reason and asks every thread to end;
  // the UI's next stop or start joins them.
  void stop_on_error(const std::string& message);
};

// The job is not empty: it has an index or a previous hash.
bool has_job(const MiningEngine::Work& work);
