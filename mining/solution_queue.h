// The road of every found solution from the worker that found it to the node's answer, and the
// books kept on it. A solution is always in exactly one of: waiting, in flight, accepted,
// rejected, stale, dropped or failed; one mutex guards all of them, so any reading of the counts
// adds up: found = accepted + rejected + stale + dropped + failed + waiting + in flight.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>

// A digest below its job's target, waiting to be signed and sent to the node.
struct FoundSolution {
  std::int64_t job_index = 0;
  std::uint64_t job_serial = 0;  // which job it solves (MiningEngine::job_serial)
  bool closes_block = false;     // a solo job's solution: the first accepted one ends the job
  std::uint64_t nonce = 0;
  std::array<std::uint8_t, 32> digest{};  // the digest's first 32 bytes
};

struct SolutionCounts {
  std::uint64_t found = 0;     // handed over by the workers
  std::uint64_t accepted = 0;  // answered as accepted or as a found block
  std::uint64_t blocks = 0;    // of those, answered as a found block
  std::uint64_t rejected = 0;  // answered as rejected, for another reason than a stale job
  std::uint64_t stale = 0;     // their job had moved on: not sent, or refused as stale
  std::uint64_t dropped = 0;   // not sent: no room in the queue, or no time left at stop
  std::uint64_t failed = 0;    // sent, but the request failed (time-out, transport, bad answer)
  std::uint64_t queued = 0;    // waiting to be sent
  std::uint64_t in_flight = 0;
};

// What became of one submission. `refused_stale`: the node refused it because its job was no
// longer current; it counts stale, like the ones never sent for that reason.
enum class SubmissionOutcome { accepted, block_found, rejected, refused_stale, failed };

struct SolutionQueue {
  // Solutions waiting at most; a full queue gives up its oldest to make room, so the workers
  // never wait and what waits is the freshest.
  static constexpr std::size_t kMaxWaiting = 64;

  // Resets the books and the queue for a new run.
  void reset();

  // A worker's solution. Counted found; stale at once when its job was already replaced or its
  // block closed; otherwise it waits, a block-closing one ahead of the others.
  void hand_over(const FoundSolution& solution);

  struct Taken {
    FoundSolution solution;
    long timeout_seconds = 0;  // for its request: the limit, or less after a stop
  };
  // The next solution to send, now in flight; waits for one. A solution that closes a block waits
  // while another of its job is in flight (the node credits one of them at most). Nothing when
  // the caller should end: a stop was asked for and nothing more can come, or no whole second is
  // left before the stop's deadline (then what still waits is dropped). `workers_running` says
  // whether solutions may still be handed over; `limit` is the request time limit in seconds.
  std::optional<Taken> take(const std::atomic<int>& workers_running, long limit);

  // The answer of `node` to a solution taken with take (or the request's failure with its
  // reason). A found block ends its job: the solutions of it still waiting become stale.
  void finish(const FoundSolution& solution, SubmissionOutcome outcome, const std::string& node,
              const std::string& failure = {});

  // The coordinator is about to install job `serial`: whatever waits for an older job is stale.
  void job_changed(std::uint64_t serial);

  // A stop was asked for: the solutions waiting may still be sent, each request ending by
  // `deadline`; what cannot is dropped. Also wakes every waiting thread. A later call keeps the
  // first deadline.
  void begin_stop(std::chrono::steady_clock::time_point deadline);

  // Wakes the threads waiting in take (a worker ended).
  void wake();

  // Whether a solution of ours closed the block of job `serial`: the job cannot be mined on.
  bool closed(std::uint64_t serial) const;

  SolutionCounts counts() const;
  // Submissions to `node` whose request failed since its last answer (accepted or rejected), and
  // the last failure's reason. Failures of an earlier node (answers still arriving after the
  // miner moved on) do not count against the next one.
  int consecutive_failures(const std::string& node) const;
  std::string last_failure() const;
  // The caller acted on the failures so far: count again from 0.
  void forget_failures();

 private:
  // Whole seconds a request started now may take: `limit`, or less once a stop set a deadline.
  long request_seconds(long limit) const;
  bool is_stale(const FoundSolution& solution) const;
  bool can_send(const FoundSolution& solution) const;
  void drop_waiting();
  // Moves the waiting solutions that `condition` picks to stale.
  template <typename Condition>
  void make_stale(Condition condition);

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<FoundSolution> waiting;
  SolutionCounts books;
  std::uint64_t current_job = 0;  // the job the coordinator installed last
  std::uint64_t closed_job = 0;   // the newest job whose block a solution of ours closed
  std::multiset<std::uint64_t> closing_in_flight;  // jobs with a block-closing one in flight
  std::optional<std::chrono::steady_clock::time_point> stop_deadline;
  std::string failing_node;   // the node of the last failure
  int failures_in_a_row = 0;  // of failing_node
  std::string failure_reason;
};
