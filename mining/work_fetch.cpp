/*
 * Turns a node's /work answer into a job record, finds the first node of a list that has a job,
 * and decides whether a pool job's payout address is acceptable. fetch_work downloads the JSON and
 * read_work_answer fills the record; pick_working_node calls fetch_work node by node and treats an
 * exception like a missing job. None of them calls check_payee: the caller runs it on the filled
 * record, passing the same remembered address each time.
 */
#include "mining/work_fetch.h"

#include <cstdio>

#include "net/printable_text.h"
#include "net/json_read.h"
#include "net/mining_api.h"
#include "wallet/keys.h"

namespace {

MiningHit read_hit(const nlohmann::json& hit) {
  using namespace json_read;
  MiningHit h;
  h.source_name = string_or(hit, "source_name", "");
  h.top_hit_id = string_or(hit, "top_hit_id", "");
  h.freq_mhz = number_or(hit, "freq_mhz", 0.0);
  h.drift_rate = number_or(hit, "drift_rate", 0.0);
  h.snr = number_or(hit, "snr", 0.0);
  h.ra = number_or(hit, "ra", 0.0);
  h.dec = number_or(hit, "dec", 0.0);
  return h;
}

}  // namespace

// False means no job and an untouched record. A bad required key throws, with the fields read
// before it already overwritten, so use the record only after true.
bool read_work_answer(const nlohmann::json& answer, MiningEngine::Work& work,
                      const std::string& own_address) {
  using namespace json_read;
  if (!node_api::work_available(answer)) return false;

  // Read in the order of the wire contract, so the first bad key is the one reported.
  work.index = node_api::get_int_flexible(answer, "index");
  work.timestamp = required_number(answer, "timestamp");
  work.hit_hash = required_string(answer, "hit_hash");
  work.previous_hash = required_string(answer, "previous_hash");
  work.verification_score = required_number(answer, "verification_score");
  work.difficulty = node_api::get_int_flexible(answer, "difficulty");
  // Drops the last job's target first, so that if the next line throws, the old target does not
  // stay beside the new index.
  work.target = U256{};
  work.target = node_api::decimal_target(answer.at("target"));
  work.transfer_hash = string_or(answer, "transfer_hash", "");
  work.dataset_cycle = find_member(answer, "dataset_cycle")
                           ? node_api::get_int_flexible(answer, "dataset_cycle")
                           : 1;
  work.classifier_version = string_or(answer, "classifier_version", "");
  work.pool_miner_address = string_or(answer, "pool_miner_address", own_address);
  // Needed because the address above falls back to our own when the key is absent.
  work.has_pool_miner_address = find_member(answer, "pool_miner_address") != nullptr;
  work.upstream = string_or(answer, "upstream", "");
  // Cleared first, so a job without "hit" does not keep the last job's readings.
  work.hit = MiningHit{};
  if (const nlohmann::json* hit = find_member(answer, "hit")) work.hit = read_hit(*hit);
  return true;
}

bool fetch_work(const std::string& node, MiningEngine::Work& work, const std::string& own_address,
                long timeout_seconds) {
  return read_work_answer(http_get_json(node + "/work", timeout_seconds), work, own_address);
}

std::optional<std::string> pick_working_node(const std::vector<std::string>& nodes,
                                             MiningEngine::Work& work,
                                             const std::string& own_address, long timeout_seconds,
                                             const std::atomic<bool>* stop, std::string* why) {
  // Keeps only the latest reason: if node A is down and then B is idle, why receives B's text. On
  // success why is not written.
  std::string failure = "no nodes given";
  for (const std::string& node : nodes) {
    // Checked between requests only; one already under way is not cut short by the flag.
    if (stop != nullptr && stop->load()) break;
    try {
      if (fetch_work(node, work, own_address, timeout_seconds)) return node;
      failure = node + ": no job available";
    } catch (const std::exception& error) {
      // A broken node counts as one without work; the next one is tried.
      failure = node + ": " + error.what();
    }
  }
  if (why != nullptr) *why = std::move(failure);
  return std::nullopt;
}

bool check_payee(const std::string& node, const MiningEngine::Work& work,
                 std::string& remembered_pool_address) {
  if (!work.has_pool_miner_address) return true;
  const std::string& address = work.pool_miner_address;
  // Comes before the address is remembered, so a remembered one is well-formed and an empty string
  // can stand for "none yet".
  if (!is_valid_address(address)) {
    std::printf(
        "\n  [%s] REFUSING work: pool_miner_address is not a well-formed address (%s) -- would "
        "have signed a hash "
        "built around it.\n",
        node.c_str(), printable_text(address).c_str());
    // Shows the message at once even when stdout is a buffered pipe or file.
    std::fflush(stdout);
    return false;
  }
  if (remembered_pool_address.empty()) {
    remembered_pool_address = address;
    std::printf(
        "  mining is crediting pool address: %s -- verify this matches your pool's advertised "
        "address.\n",
        address.c_str());
    std::fflush(stdout);
    return true;
  }
  if (remembered_pool_address != address) {
    std::printf(
        "\n  [%s] REFUSING work: pool_miner_address changed mid-session (%s -> %s) -- if the pool "
        "genuinely "
        "rotated its payout address, restart the miner to accept it deliberately.\n",
        node.c_str(), remembered_pool_address.c_str(), address.c_str());
    std::fflush(stdout);
    return false;
  }
  return true;
}
