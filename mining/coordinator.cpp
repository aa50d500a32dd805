// The coordinator thread: finds a node with a job, installs it for the workers, polls the node's
// /status, fails over, learns peers and measures the hash rate.
#include <algorithm>
#include <exception>

#include "mining/attempt.h"
#include "mining/engine.h"
#include "mining/hash_rate_window.h"
#include "mining/work_fetch.h"
#include "net/mining_api.h"
#include "net/transport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Three failed polls in a row, or five rejected solutions in a row, send the miner looking for
// a fresh job. Three failed submissions in a row count like three failed polls, and the node
// that failed them is asked last from then on.
constexpr int kFailedPollsBeforeRefetch = 3;
constexpr int kRejectsBeforeRefetch = 5;
constexpr int kFailedSubmissionsBeforeMove = 3;
// The same job as far as the node is concerned: the same hashed text, so a solution of one is a
// solution of the other.
bool same_hashed_job(const MiningEngine::Work& a, const MiningEngine::Work& b) {
  return canonical_json::serialize(hash_payload_of(a)) ==
         canonical_json::serialize(hash_payload_of(b));
}

// Peers a run learns from its solo nodes at most: enough to fail over, while one node's list of
// a million peers costs no more than a few.
constexpr std::size_t kMaxAdoptedPeers = 64;

struct Coordinator {
  MiningEngine& engine;
  const MiningTimings timings;

  node_api::NodeList nodes;      // the run's nodes, then the peers learnt from solo nodes
  MiningEngine::Work candidate;  // filled by pick_working_node
  std::string pool_address;      // the first pool payout address accepted in this run
  std::string hit_id;            // top_hit_id of the job installed last
  std::string last_failure;      // why the last search or poll failed, for the status line
  bool installed_any = false;

  Clock::time_point last_poll;
  int failed_polls = 0;

  Clock::time_point last_sample;
  std::uint64_t attempts_at_last_sample = 0;
  HashRateWindow rate_window;

  explicit Coordinator(MiningEngine& e) : engine(e), timings(e.timings) {}

  void run() {
    {
      std::lock_guard<std::mutex> lock(engine.nodes_mutex);
      nodes = node_api::NodeList(engine.nodes);
    }
    // A stop during the first search leaves "connecting...": the search was cut short, not failed.
    if (!fetch_and_install() && !engine.stop_requested.load())
      engine.set_status(kStatusNoWork, last_failure);
    last_poll = last_sample = Clock::now();

    while (!engine.stop_requested.load()) {
      std::this_thread::sleep_for(timings.pass_pause);
      if (engine.stop_requested.load()) break;
      Clock::time_point now = Clock::now();
      bool poll_due = now - last_poll >= timings.status_poll_interval;
      if (engine.consecutive_rejects.load() >= kRejectsBeforeRefetch) {
        engine.consecutive_rejects = 0;
        if (poll_due) {
          poll_status(now, true);
        } else {
          refetch();
        }
      } else if (engine.job_closed.exchange(false)) {
        // A share of ours closed the job's block: the node has the next job already, and every
        // solution of the old one would come back stale. When the status poll is due it is made
        // now and refetches, so that blocks closing in every pass never keep it from being made.
        if (poll_due) {
          poll_status(now, true);
        } else {
          refetch();
        }
      } else if (submissions_failed()) {
        submissions_fail();
      } else if (poll_due) {
        poll_status(now, false);
      }
      sample_hashrate();
    }
  }

  // Asks the nodes in order for a job and installs it when its payee passes. False when no node
  // had a job or it was refused; then nothing changes.
  bool fetch_and_install() {
    candidate = MiningEngine::Work{};
    std::optional<std::string> node =
        pick_working_node(nodes.nodes, candidate, engine.miner_address,
                          timings.request_timeout_seconds, &engine.stop_requested, &last_failure);
    if (!node) return false;
    if (!check_payee(*node, candidate, pool_address)) {
      last_failure = *node + ": its pool payout address was refused";
      return false;
    }
    install(*node);
    return true;
  }

  bool submissions_failed() const {
    std::string node;
    {
      std::lock_guard<std::mutex> lock(engine.nodes_mutex);
      node = engine.current_node;
    }
    return !node.empty() &&
           engine.solution_queue.consecutive_failures(node) >= kFailedSubmissionsBeforeMove;
  }

  // The node takes polls but not solutions: say so, and look for a job on the next node, this
  // one asked last from now on. With no other node it stays, and says so until a submission is
  // answered.
  void submissions_fail() {
    std::string failing;
    {
      std::lock_guard<std::mutex> lock(engine.nodes_mutex);
      failing = engine.current_node;
    }
    engine.solution_queue.forget_failures();
    // Already said, and there was nowhere else to go: no new search at every third failure.
    if (engine.submissions_failing.exchange(true)) {
      engine.set_status(kStatusSubmissionsFailing, engine.solution_queue.last_failure());
      return;
    }
    auto at = std::find(nodes.nodes.begin(), nodes.nodes.end(), failing);
    if (at != nodes.nodes.end()) std::rotate(at, at + 1, nodes.nodes.end());
    engine.set_status(kStatusSubmissionsFailing, engine.solution_queue.last_failure());
    refetch();
  }

  // "connected", or "submissions failing" while the node's submissions still fail.
  void show_connected() {
    if (engine.submissions_failing.load()) {
      engine.set_status(kStatusSubmissionsFailing, engine.solution_queue.last_failure());
    } else {
      engine.set_status(kStatusConnected);
    }
  }

  void install(const std::string& node) {
    std::string previous_node;
    {
      std::lock_guard<std::mutex> lock(engine.nodes_mutex);
      previous_node = engine.current_node;
      engine.current_node = node;
    }
    // Another node: its submissions have not failed yet.
    if (node != previous_node) engine.submissions_failing = false;
    // A job that hashes differently makes every solution of the one before stale: the queue
    // stops sending them before the workers can see the new job. The same job again keeps its
    // solutions, unless one of them closed its block (then the node hands it out anew).
    std::uint64_t serial = 0;
    bool same_job = false;
    {
      std::lock_guard<std::mutex> lock(engine.work_mutex);
      serial = engine.job_serial;
      same_job = has_job(engine.work) && same_hashed_job(engine.work, candidate);
    }
    if (!same_job || engine.solution_queue.closed(serial)) serial += 1;
    engine.solution_queue.job_changed(serial);
    // The first job of a run always starts a hit; later ones only when the hit's identity
    // changes, so a new job for the same hit keeps its effort running.
    bool new_hit = !installed_any || candidate.hit.top_hit_id != hit_id;
    installed_any = true;
    hit_id = candidate.hit.top_hit_id;
    {
      std::lock_guard<std::mutex> lock(engine.work_mutex);
      engine.work = candidate;
      engine.job_serial = serial;
      if (new_hit) {
        engine.attempts_at_hit_start = engine.attempts.load();
        engine.hit_difficulty = static_cast<double>(candidate.difficulty);
      }
    }
    // Published after the lock: a worker that read the old generation simply refreshes again.
    engine.work_generation += 1;
    if (new_hit) engine.hit_serial += 1;
    engine.consecutive_rejects = 0;
    show_connected();
  }

  void refetch() {
    fetch_and_install();
    failed_polls = 0;
  }

  void poll_status(Clock::time_point now, bool refetch_wanted) {
    std::string node;
    {
      std::lock_guard<std::mutex> lock(engine.nodes_mutex);
      node = engine.current_node;
    }
    try {
      nlohmann::json answer = http_get_json(node + "/status", timings.request_timeout_seconds);
      std::string tip = node_api::read_tip_hash(answer);
      bool pool_job = false;
      {
        std::lock_guard<std::mutex> lock(engine.work_mutex);
        if (tip != engine.work.previous_hash) refetch_wanted = true;
        pool_job = engine.work.has_pool_miner_address;
      }
      // A pool's peers are its own business: only solo nodes lead the miner to others.
      if (!pool_job)
        node_api::add_new_peers(nodes, answer, kMaxAdoptedPeers, &engine.stop_requested);
      show_connected();
      failed_polls = 0;
    } catch (const std::exception& error) {
      if (++failed_polls >= kFailedPollsBeforeRefetch) refetch_wanted = true;
      // Without a node the poll cannot work at all; the search's failure is the real reason.
      if (!node.empty()) last_failure = node + ": " + error.what();
      engine.set_status(kStatusReconnecting, last_failure);
    }
    last_poll = now;
    // A run being stopped waits for the poll that was in flight, not for a refetch after it.
    if (refetch_wanted && !engine.stop_requested.load()) refetch();
  }

  void sample_hashrate() {
    Clock::time_point now = Clock::now();
    if (now - last_sample < timings.hashrate_sample_interval) return;
    std::uint64_t attempts = engine.attempts.load();
    double seconds = std::chrono::duration<double>(now - last_sample).count();
    engine.hashrate = rate_window.add(attempts - attempts_at_last_sample, seconds);
    last_sample = now;
    attempts_at_last_sample = attempts;
  }
};

}  // namespace

void MiningEngine::main_loop() {
  try {
    Coordinator(*this).run();
  } catch (const std::exception& e) {
    stop_on_error(e.what());
  } catch (...) {
    stop_on_error("unexpected error in the coordinator");
  }
}
