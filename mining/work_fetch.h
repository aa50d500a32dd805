// Getting a job: reading one node's /work answer, walking the node list for the first node that
// has a job, and guarding the payout address of pool jobs. Coordinator thread only.
#pragma once
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mining/engine.h"
#include "net/transport.h"

// Fills `work` from a /work answer. Returns false, leaving `work` exactly as it was, when the
// answer says the node has no job. A solo job (no "pool_miner_address") credits `own_address`.
// Throws the JSON library's errors and std::invalid_argument / std::out_of_range (net/mining_api.h)
// on a bad answer; a record that failed part-way is only partly updated and must not be installed.
bool read_work_answer(const nlohmann::json& answer, MiningEngine::Work& work,
                      const std::string& own_address);

// GETs node + "/work" and fills `work` from the answer. Returns false, leaving `work` exactly as it
// was, when the node says it has no job. A solo job (no "pool_miner_address") credits
// `own_address`. Throws on any transport or parse failure; a record that failed part-way is only
// partly updated and must not be installed.
bool fetch_work(const std::string& node, MiningEngine::Work& work, const std::string& own_address,
                long timeout_seconds = kRequestTimeoutSeconds);

// The first node, in list order, whose fetch_work gives a job (now in `work`), or nothing. A node
// that fails only costs its time; never throws for a node's sake. Once `*stop` is set (when given)
// no further node is asked, so that ending a run waits for one request, not for the whole list.
// When nothing is found and `why` is given, it says why: the last node's failure (node, then the
// error), or that the list is empty. Raw texts: a node's error may hold any bytes.
std::optional<std::string> pick_working_node(const std::vector<std::string>& nodes,
                                             MiningEngine::Work& work,
                                             const std::string& own_address,
                                             long timeout_seconds = kRequestTimeoutSeconds,
                                             const std::atomic<bool>* stop = nullptr,
                                             std::string* why = nullptr);

// Accepts a solo job as it is. A pool job is refused when its payout address is malformed, or
// when it differs from `remembered_pool_address`, the first pool address accepted in this run
// (remembered here). Messages about it go to standard output.
bool check_payee(const std::string& node, const MiningEngine::Work& work,
                 std::string& remembered_pool_address);
