#include "cli/mine_figures.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "net/printable_text.h"

namespace {

const char* const kStates[] = {"connecting", "connected", "no_work", "reconnecting", "stopped"};

std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

nlohmann::json rates_json(const HashRates& rates) {
  return {{"10s", rates.over_10s}, {"60s", rates.over_60s}, {"15m", rates.over_15m}};
}

// One metric family: its HELP and TYPE lines, then its samples.
struct Family {
  std::string& out;
  Family(std::string& text, const char* name, const char* type, const char* help) : out(text) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  }
  void sample(const std::string& name_and_labels, const std::string& value) {
    out += name_and_labels + " " + value + "\n";
  }
};

}  // namespace

HashRates rates_of(const HashRateHistory& history) {
  return {history.rate_over(10), history.rate_over(60), history.rate_over(15 * 60)};
}

std::string mining_mode(const MiningSnapshot& snapshot) {
  if (!snapshot.has_work) return "";
  return snapshot.pool_mode ? "pool" : "solo";
}

std::string status_state(const std::string& status) {
  if (status == kStatusConnecting) return "connecting";
  if (status == kStatusConnected) return "connected";
  if (status == kStatusNoWork) return "no_work";
  if (status == kStatusReconnecting) return "reconnecting";
  return "stopped";
}

std::string label_value(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '"')
      escaped += "\\\"";
    else if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  return escaped;
}

std::string summary_json(const MineFigures& f) {
  const MiningSnapshot& s = f.snapshot;
  nlohmann::json threads = nlohmann::json::array();
  for (std::size_t k = 0; k < f.thread_rates.size(); ++k) {
    nlohmann::json one = rates_json(f.thread_rates[k]);
    one["thread"] = k;
    one["attempts"] = k < f.thread_attempts.size() ? f.thread_attempts[k] : 0;
    threads.push_back(one);
  }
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
      {"node", printable_excerpt(s.node)},
      {"mode", mining_mode(s)},
      {"status", printable_excerpt(s.status)},
      {"state", status_state(s.status)},
      {"last_event", printable_excerpt(s.last_event)},
      {"job_index", s.has_work ? nlohmann::json(s.block_index) : nlohmann::json(nullptr)},
      {"address", f.address},
  };
  return summary.dump(2) + "\n";
}

std::string metrics_text(const MineFigures& f) {
  const MiningSnapshot& s = f.snapshot;
  std::string out;
  Family(out, "kordan_miner_info", "gauge",
         "Always 1; the labels name the program version, hash path, miner address and mode.")
      .sample("kordan_miner_info{version=\"" + label_value(f.version) + "\",hash_path=\"" +
                  label_value(f.hash_path) + "\",address=\"" + label_value(f.address) +
                  "\",mode=\"" + mining_mode(s) + "\"}",
              "1");
  Family(out, "kordan_miner_threads", "gauge", "Mining threads.")
      .sample("kordan_miner_threads", std::to_string(f.threads));
  Family(out, "kordan_miner_uptime_seconds", "gauge", "Seconds since mining started.")
      .sample("kordan_miner_uptime_seconds", number(f.uptime_seconds));

  Family rate(out, "kordan_miner_hashes_per_second", "gauge",
              "Hash rate of all threads over the window (10s, 60s, 15m).");
  rate.sample("kordan_miner_hashes_per_second{window=\"10s\"}", number(f.rates.over_10s));
  rate.sample("kordan_miner_hashes_per_second{window=\"60s\"}", number(f.rates.over_60s));
  rate.sample("kordan_miner_hashes_per_second{window=\"15m\"}", number(f.rates.over_15m));
  Family thread_rate(out, "kordan_miner_thread_hashes_per_second", "gauge",
                     "Hash rate of one mining thread over the window (10s, 60s, 15m).");
  for (std::size_t k = 0; k < f.thread_rates.size(); ++k) {
    std::string thread = "thread=\"" + std::to_string(k) + "\"";
    thread_rate.sample("kordan_miner_thread_hashes_per_second{" + thread + ",window=\"10s\"}",
                       number(f.thread_rates[k].over_10s));
    thread_rate.sample("kordan_miner_thread_hashes_per_second{" + thread + ",window=\"60s\"}",
                       number(f.thread_rates[k].over_60s));
    thread_rate.sample("kordan_miner_thread_hashes_per_second{" + thread + ",window=\"15m\"}",
                       number(f.thread_rates[k].over_15m));
  }

  Family(out, "kordan_miner_attempts_total", "counter", "Hashes computed since mining started.")
      .sample("kordan_miner_attempts_total", std::to_string(s.attempts));
  Family thread_attempts(out, "kordan_miner_thread_attempts_total", "counter",
                         "Hashes computed by one mining thread since mining started.");
  for (std::size_t k = 0; k < f.thread_attempts.size(); ++k) {
    thread_attempts.sample("kordan_miner_thread_attempts_total{thread=\"" + std::to_string(k) + "\"}",
                           std::to_string(f.thread_attempts[k]));
  }
  Family(out, "kordan_miner_accepted_shares_total", "counter",
         "Shares the node accepted, found blocks included.")
      .sample("kordan_miner_accepted_shares_total", std::to_string(s.accepted_shares));
  Family(out, "kordan_miner_rejected_shares_total", "counter", "Shares the node rejected.")
      .sample("kordan_miner_rejected_shares_total", std::to_string(s.rejected_shares));
  Family(out, "kordan_miner_blocks_total", "counter", "Shares that closed a block.")
      .sample("kordan_miner_blocks_total", std::to_string(s.blocks_found));

  Family status(out, "kordan_miner_status", "gauge",
                "1 for the state the miner is in, 0 for the others.");
  const std::string state = status_state(s.status);
  for (const char* known : kStates) {
    status.sample(std::string("kordan_miner_status{state=\"") + known + "\"}",
                  state == known ? "1" : "0");
  }
  Family node(out, "kordan_miner_node_info", "gauge",
              "1 for the node the current job came from (none before the first job).");
  if (!s.node.empty())
    node.sample("kordan_miner_node_info{node=\"" + label_value(printable_excerpt(s.node)) + "\"}",
                "1");
  Family job(out, "kordan_miner_job_index", "gauge", "Index of the block being mined.");
  if (s.has_work) job.sample("kordan_miner_job_index", std::to_string(s.block_index));
  return out;
}
