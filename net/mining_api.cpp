/*
 * Reads a node's answers about work, status and submitted shares, and builds the body of a
 * submission. Type and range checks are left to json_read and the JSON library, whose exceptions
 * pass through to the caller. Peers go through is_usable_peer before they are returned or added to
 * a NodeList, whose list and set are extended together.
 */
#include "net/mining_api.h"

#include "net/json_read.h"
#include "net/printable_text.h"

namespace node_api {

bool work_available(const json& work_answer) {
  return json_read::bool_or(work_answer, "available", false);
}

std::int64_t int_flexible(const json& value) {
  if (value.is_string()) return std::stoll(value.get_ref<const std::string&>());
  return json_read::to_int64(value);
}

std::int64_t get_int_flexible(const json& object, const std::string& key) {
  return int_flexible(object.at(key));
}

U256 decimal_target(const json& value) {
  // A string keeps every digit of a target wider than 64 bits, while a JSON number is narrowed
  // first: 1253.9 becomes "1253".
  if (value.is_string()) return u256_from_decimal_text(value.get_ref<const std::string&>());
  return u256_from_decimal_text(std::to_string(json_read::to_int64(value)));
}

std::string read_tip_hash(const json& status_answer) {
  return json_read::required_string(status_answer, "tip_hash");
}

bool is_usable_peer(const json& entry) {
  if (!entry.is_string()) return false;
  const std::string& url = entry.get_ref<const std::string&>();
  // printable_text puts '?' in place of what it refuses, so an equal result means nothing was
  // replaced. The length test comes first, so an overlong entry is never copied.
  return url.starts_with("https://") && url.size() <= kMaxPeerUrlBytes &&
         printable_text(url) == url;
}

namespace {

// The "peers" member as the library walks it: an array's elements, an object's values, nothing
// for null and any other value as a single entry, exactly the forms a node may send.
const json* peer_entries(const json& status_answer) {
  return json_read::find_member(status_answer, "peers");
}

}  // namespace

std::vector<std::string> https_peers(const json& status_answer) {
  std::vector<std::string> peers;
  const json* entries = peer_entries(status_answer);
  if (entries == nullptr) return peers;
  for (const json& entry : *entries) {
    if (is_usable_peer(entry)) peers.push_back(entry.get<std::string>());
  }
  return peers;
}

NodeList::NodeList(std::vector<std::string> initial)
    : nodes(std::move(initial)), known(nodes.begin(), nodes.end()) {}

std::size_t add_new_peers(NodeList& list, const json& status_answer, std::size_t max_adopted,
                          const std::atomic<bool>* stop) {
  const json* entries = peer_entries(status_answer);
  if (entries == nullptr) return 0;
  std::size_t added = 0;
  for (const json& entry : *entries) {
    // Tested before each entry, since the cap counts over the list's life: with max_adopted 2 and
    // one peer adopted earlier, an answer naming three new peers adds one.
    if (list.adopted >= max_adopted || (stop != nullptr && stop->load())) break;
    if (!is_usable_peer(entry)) continue;
    const std::string& url = entry.get_ref<const std::string&>();
    // The insert both looks up and records, so a peer named twice in one answer is added once and
    // doesn't use up the cap.
    if (!list.known.insert(url).second) continue;
    list.nodes.push_back(url);
    ++list.adopted;
    ++added;
  }
  return added;
}

json submit_work_body(const std::string& miner_address, const std::string& miner_pubkey,
                      std::uint64_t nonce, const std::string& signature) {
  return json{{"miner_address", miner_address},
              {"miner_pubkey", miner_pubkey},
              {"nonce", nonce},
              {"signature", signature}};
}

SubmitWorkAnswer read_submit_work_answer(const json& answer) {
  // Each member is read only if the ones before it didn't decide, so a "reason" of the wrong type
  // throws only for a rejection.
  if (json_read::bool_or(answer, "block_found", false)) return {ShareOutcome::block_found, {}};
  if (json_read::bool_or(answer, "accepted", false)) return {ShareOutcome::accepted, {}};
  return {ShareOutcome::rejected,
          printable_excerpt(json_read::string_or(answer, "reason", "unknown"))};
}

}  // namespace node_api
