/*
 * Formats one copy of the miner's figures as JSON or as metrics text. Both forms take hash rates,
 * mode and state from the same fields and helpers, so they agree when given the same figures. The
 * state is derived from the raw status text, while the node name and the status texts are passed
 * through printable_excerpt before they are written out. Nothing is kept between calls.
 */
#include "cli/mine_figures.h"

#include <nlohmann/json.hpp>

#include "mining/battery_pause.h"
#include "net/metrics_text.h"
#include "net/printable_text.h"

namespace {

// Has to list every value status_state can return. With one missing, the status metric would show
// 0 for all states whenever the miner is in that one.
const char* const kStates[] = {
    "connecting",          "connected", "no_work",           "reconnecting",
    "submissions_failing", "stopped",   "paused_on_battery", "unknown"};

nlohmann::json rates_json(const HashRates& rates) {
  return {{"10s", rates.over_10s}, {"60s", rates.over_60s}, {"15m", rates.over_15m}};
}

// Writes three samples of one metric, one per window. The labels come by value because the
// function adds its own to them: thread "0" becomes thread "0" with window "10s", then "60s", then
// "15m".
void rate_samples(MetricsText& m, const std::string& name, MetricLabels labels,
                  const HashRates& rates) {
  // A placeholder that stays last in the list; each turn of the loop overwrites its value through
  // back().
  labels.push_back({"window", ""});
  const std::pair<const char*, double> windows[] = {
      {"10s", rates.over_10s}, {"60s", rates.over_60s}, {"15m", rates.over_15m}};
  for (const auto& [window, rate] : windows) {
    labels.back().second = window;
    m.sample(name, labels, rate);
  }
}

}  // namespace

// The longest span equals the default longest_span of HashRateHistory, which drops older readings;
// a longer one here would not be fully covered. While a history spans only 4 seconds, all three
// rates are the same, and with fewer than two readings they are 0.
HashRates rates_of(const HashRateHistory& history) {
  return {history.rate_over(10), history.rate_over(60), history.rate_over(15 * 60)};
}

std::string mining_mode(const MiningSnapshot& snapshot) {
  // Without work pool_mode is not looked at, so neither report claims a mode before there is a
  // job.
  if (!snapshot.has_work) return "";
  return snapshot.pool_mode ? "pool" : "solo";
}

std::string status_state(const std::string& status) {
  if (status == kStatusConnecting) return "connecting";
  if (status == kStatusConnected) return "connected";
  if (status == kStatusNoWork) return "no_work";
  if (status == kStatusReconnecting) return "reconnecting";
  if (status == kStatusSubmissionsFailing) return "submissions_failing";
  // Compared by prefix, unlike the others, because more text may follow it. Searching backwards
  // from position 0 can match only at the very start.
  if (status.rfind(kStoppedByErrorPrefix, 0) == 0) return "stopped";
  if (status == kStatusPausedOnBattery) return "paused_on_battery";
  return "unknown";
}

std::string summary_json(const MineFigures& f) {
  const MiningSnapshot& s = f.snapshot;
  nlohmann::json threads = nlohmann::json::array();
  // The rates decide how many threads are listed. A thread with a rate but no attempt count shows
  // 0 attempts, so vectors of different length never cause a read past the end.
  for (std::size_t k = 0; k < f.thread_rates.size(); ++k) {
    nlohmann::json one = rates_json(f.thread_rates[k]);
    one["thread"] = k;
    one["attempts"] = k < f.thread_attempts.size() ? f.thread_attempts[k] : 0;
    threads.push_back(one);
  }
  // The library's default object sorts its keys, so the output starts with "accepted_shares"
  // whatever the order here. The job index is null without work, which keeps "no job" apart from
  // block 0.
  nlohmann::json summary = {
      {"version", f.version},
      {"hash_path", f.hash_path},
      {"threads", f.threads},
      {"uptime_seconds", f.uptime_seconds},
      {"hash_rate", rates_json(f.rates)},
      {"thread_hash_rates", threads},
      {"attempts", s.attempts},
      {"accepted_shares", s.accepted_shares},
      {"rejected_shares", s.rejected_shares},
      {"blocks_found", s.blocks_found},
      {"solutions_found", s.solutions_found},
      {"solutions_stale", s.solutions_stale},
      {"solutions_dropped", s.solutions_dropped},
      {"submit_failures", s.submit_failures},
      {"submissions_queued", s.submissions_queued},
      {"submissions_in_flight", s.submissions_in_flight},
      {"node", printable_excerpt(s.node)},
      {"mode", mining_mode(s)},
      {"status", printable_excerpt(s.status)},
      {"state", status_state(s.status)},
      {"last_event", printable_excerpt(s.last_event)},
      {"job_index", s.has_work ? nlohmann::json(s.block_index) : nlohmann::json(nullptr)},
      {"address", f.address},
  };
  // dump throws when a string is not valid UTF-8, so any text added to the summary must be valid
  // UTF-8.
  return summary.dump(2) + "\n";
}

// The text format wants all samples of a metric together under its header. That is why each
// per-thread metric has its own loop, and why a sample must not be moved below the next family
// call.
std::string metrics_text(const MineFigures& f) {
  using Count = unsigned long long;
  const MiningSnapshot& s = f.snapshot;
  MetricsText m;
  m.family("kordan_miner_info", "gauge",
           "Always 1; the labels name the program version, hash path, miner address and mode.");
  // The information is in the labels and the value stays 1. When the mode changes from "" to
  // "solo", Prometheus sees a new time series.
  m.sample("kordan_miner_info",
           {{"version", f.version},
            {"hash_path", f.hash_path},
            {"address", f.address},
            {"mode", mining_mode(s)}},
           Count{1});
  m.family("kordan_miner_threads", "gauge", "Mining threads.");
  m.sample("kordan_miner_threads", {}, Count(f.threads));
  m.family("kordan_miner_uptime_seconds", "gauge", "Seconds since mining started.");
  m.sample("kordan_miner_uptime_seconds", {}, f.uptime_seconds);

  m.family("kordan_miner_hashes_per_second", "gauge",
           "Hash rate of all threads over the window (10s, 60s, 15m).");
  rate_samples(m, "kordan_miner_hashes_per_second", {}, f.rates);
  m.family("kordan_miner_thread_hashes_per_second", "gauge",
           "Hash rate of one mining thread over the window (10s, 60s, 15m).");
  for (std::size_t k = 0; k < f.thread_rates.size(); ++k)
    rate_samples(m, "kordan_miner_thread_hashes_per_second", {{"thread", std::to_string(k)}},
                 f.thread_rates[k]);

  m.family("kordan_miner_attempts_total", "counter", "Hashes computed since mining started.");
  m.sample("kordan_miner_attempts_total", {}, Count(s.attempts));
  m.family("kordan_miner_thread_attempts_total", "counter",
           "Hashes computed by one mining thread since mining started.");
  for (std::size_t k = 0; k < f.thread_attempts.size(); ++k)
    m.sample("kordan_miner_thread_attempts_total", {{"thread", std::to_string(k)}},
             Count(f.thread_attempts[k]));
  m.family("kordan_miner_accepted_shares_total", "counter",
           "Shares the node accepted, found blocks included.");
  m.sample("kordan_miner_accepted_shares_total", {}, Count(s.accepted_shares));
  m.family("kordan_miner_rejected_shares_total", "counter",
           "Shares the node rejected, for another reason than a stale job.");
  m.sample("kordan_miner_rejected_shares_total", {}, Count(s.rejected_shares));
  m.family("kordan_miner_blocks_total", "counter", "Shares that closed a block.");
  // Blocks are already among the accepted shares, so adding the two would count them twice.
  m.sample("kordan_miner_blocks_total", {}, Count(s.blocks_found));
  // Every solution found is accepted, rejected, stale, dropped, failed, queued or in flight.
  m.family("kordan_miner_solutions_found_total", "counter",
           "Solutions found since mining started.");
  m.sample("kordan_miner_solutions_found_total", {}, Count(s.solutions_found));
  m.family("kordan_miner_solutions_stale_total", "counter",
           "Solutions whose job had moved on: not sent, or refused by the node as stale.");
  m.sample("kordan_miner_solutions_stale_total", {}, Count(s.solutions_stale));
  m.family("kordan_miner_solutions_dropped_total", "counter",
           "Solutions not sent for want of room in the queue or of time at stop.");
  m.sample("kordan_miner_solutions_dropped_total", {}, Count(s.solutions_dropped));
  m.family("kordan_miner_submit_failures_total", "counter",
           "Submissions whose request failed (time-out, transport error, unreadable answer).");
  m.sample("kordan_miner_submit_failures_total", {}, Count(s.submit_failures));
  // This and the next are gauges because they fall again as submissions are sent and answered; the
  // totals above are counters.
  m.family("kordan_miner_submissions_queued", "gauge", "Solutions waiting to be sent.");
  m.sample("kordan_miner_submissions_queued", {}, Count(s.submissions_queued));
  m.family("kordan_miner_submissions_in_flight", "gauge", "Submissions sent and not answered yet.");
  m.sample("kordan_miner_submissions_in_flight", {}, Count(s.submissions_in_flight));

  m.family("kordan_miner_status", "gauge", "1 for the state the miner is in, 0 for the others.");
  const std::string state = status_state(s.status);
  // Every known state gets a sample, so a state the miner has left drops to 0 instead of
  // vanishing. With "no_work", that one is 1 and the other seven are 0.
  for (const char* known : kStates)
    m.sample("kordan_miner_status", {{"state", known}}, Count(state == known ? 1 : 0));
  m.family("kordan_miner_node_info", "gauge",
           "1 for the node the current job came from (none before the first job).");
  // Before a node is known only the header is written, not a sample with an empty label.
  if (!s.node.empty())
    m.sample("kordan_miner_node_info", {{"node", printable_excerpt(s.node)}}, Count{1});
  m.family("kordan_miner_job_index", "gauge", "Index of the block being mined.");
  // Left out without work, since a 0 would read as a real block index.
  if (s.has_work) m.sample("kordan_miner_job_index", {}, static_cast<double>(s.block_index));
  return m.text;
}
