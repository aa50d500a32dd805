/*
 * Runs the chain behind the node's lock: it loads or starts the ledger, hands out jobs, judges
 * shares and transfers, makes blocks and answers queries. open_node comes first, since it sets the
 * options, chain path, ledger and difficulty the rest reads. After that, ledger changes go through
 * commit, which writes the chain to disk before the lock is released. current_job keeps recent
 * jobs in node.jobs; judge_share finds the one a share was signed for, and an accepted share may
 * close a block, after which retarget sets the difficulty of later jobs.
 */
#include "devnet/node.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "devnet/retarget.h"
#include "devnet/state_file.h"
#include "devnet/target.h"
#include "devnet/verify.h"
#include "hash/kordanx.h"
#include "wallet/keys.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct Submission {
  std::string miner_address;
  std::string miner_pubkey;
  std::uint64_t nonce = 0;
  std::string signature;
};

Submission submission_from_request(const json& body) {
  if (!body.is_object()) throw std::invalid_argument("the body must be a JSON object");
  // The contains test must come first: reading a missing key from a const json object with [] is
  // undefined.
  auto string_member = [&](const char* key) {
    if (!body.contains(key) || !body[key].is_string()) {
      throw std::invalid_argument(std::string("\"") + key + "\" must be a string");
    }
    return body[key].get<std::string>();
  };
  Submission submission{string_member("miner_address"), string_member("miner_pubkey"), 0,
                        string_member("signature")};
  // The JSON parser stores only whole numbers from 0 to 2^64-1 as unsigned, so -1, 1.0 and larger
  // values are all refused here.
  if (!body.contains("nonce") || !body["nonce"].is_number_unsigned()) {
    throw std::invalid_argument("\"nonce\" must be a whole number from 0 to 18446744073709551615");
  }
  submission.nonce = body["nonce"].get<std::uint64_t>();
  return submission;
}

// The block that `job` closes with this nonce and payee; reward and fee go to the payee (none
// for a block without a miner).
Block block_for_job(const Job& job, const Ledger& ledger, std::uint64_t nonce,
                    const std::string& payee, double now) {
  Block block;
  block.index = job.payload.index;
  block.timestamp = now;
  // The block's hash is the SHA-256 of the canonical text, not the KordanX digest that judge_share
  // compares with the target.
  block.hash = sha256_hex(canonical_json::serialize(hashed_payload(job.payload, nonce, payee)));
  block.previous_hash = job.payload.previous_hash;
  block.miner_address = payee;
  block.nonce = nonce;
  block.difficulty = job.payload.difficulty;
  // The job must stand on the current tip and the caller must hold the lock. New transfers join at
  // the back, so the front stays the same until a block takes it.
  if (job.carries_transfer) block.transfer = ledger.mempool.front();
  // With a fee of 0.01 KRDN the payee gets 1,000,000,000 + 1,000,000 = 1,001,000,000 units.
  if (!payee.empty())
    block.reward = kBlockReward + (block.transfer ? transfer_fee(*block.transfer) : 0);
  return block;
}

// A pool node keeps the difficulty from its options, whatever the retarget option says.
bool retargets(const Node& node) {
  return node.options.retarget && node.options.pool_address.empty();
}

// After a block was appended (under the node's lock): the difficulty of the jobs to come.
void retarget(Node& node) {
  if (retargets(node))
    node.difficulty = next_difficulty(node.ledger, node.difficulty, node.options.block_seconds);
}

void print_block(const Block& block) {
  std::printf("block #%lld%s%s%s\n", static_cast<long long>(block.index),
              block.miner_address.empty() ? " (no miner)" : " mined by ",
              block.miner_address.c_str(), block.transfer ? ", with a transfer" : "");
  std::fflush(stdout);
}

// Applies `change` to the ledger and writes the chain before the caller lets go of the node's lock;
// when the write fails the ledger is put back as it was and ChainNotSaved is thrown.
void commit(Node& node, const std::function<void(Ledger&)>& change) {
  // A full copy is the way back if the write fails. Callers update difficulty and accepted nonces
  // only after commit returns, so a failed write leaves those untouched as well.
  Ledger before = node.ledger;
  change(node.ledger);
  try {
    write_state_file(node.chain_path, ledger_json(node.ledger));
  } catch (const std::exception& e) {
    node.ledger = std::move(before);
    throw ChainNotSaved(e.what());
  }
}

ShareVerdict refused(std::string reason) { return {false, false, std::move(reason)}; }

// The flag, not the reason text, is what count_share reads to tell stale shares from other
// refusals.
ShareVerdict refused_stale() {
  ShareVerdict verdict = refused("stale job");
  verdict.stale = true;
  return verdict;
}

}  // namespace

double unix_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Takes no lock, so it must finish before other threads use the node.
void open_node(Node& node, const DevnetOptions& options, const std::string& state_dir) {
  node.options = options;
  node.chain_path = (fs::absolute(state_dir) / "chain.json").string();
  std::optional<json> stored;
  try {
    stored = read_state_file(node.chain_path);
    if (stored) node.ledger = ledger_from_json(*stored);
  } catch (const std::exception& e) {
    throw std::runtime_error(
        "the chain in " + node.chain_path + " is damaged: " + e.what() +
        ". kordan-devnet does not start a new chain over it; move the file away to begin "
        "a new one");
  }
  if (!stored) {
    node.ledger = genesis_ledger(options.funds, unix_now());
    // Saving the genesis block at once makes a folder that cannot be written stop the start, not
    // the first share.
    write_state_file(node.chain_path, ledger_json(node.ledger));
  } else if (!options.funds.empty()) {
    std::fprintf(stderr, "kordan-devnet: --fund only funds a new chain; %s already holds one\n",
                 node.chain_path.c_str());
  }
  // A chain that was mined before goes on at the difficulty it had reached.
  node.difficulty = options.difficulty;
  const Block& newest = tip(node.ledger);
  // The genesis block was not mined, so its difficulty is not taken over; the one from the options
  // stands.
  if (retargets(node) && newest.index > 0 && newest.difficulty > 0)
    node.difficulty = newest.difficulty;
}

Job current_job(Node& node, const std::optional<std::string>& pool_payee) {
  std::lock_guard lock(node.mutex);
  // Jobs are kept oldest first, so only the last can still be current. Asking again while it is
  // current returns the same job and adds nothing.
  if (node.jobs.empty() || !job_still_current(node.jobs.back(), node.ledger, pool_payee)) {
    node.jobs.push_back(new_job(node.ledger, node.next_job_id++, unix_now(), node.difficulty,
                                node.options.dataset_cycle, pool_payee));
    // Shares for a dropped job can no longer be matched by judge_share.
    if (node.jobs.size() > kJobsKept) node.jobs.pop_front();
  }
  return node.jobs.back();
}

json verdict_json(const ShareVerdict& verdict) {
  json answer = {{"accepted", verdict.accepted}, {"block_found", verdict.block_found}};
  if (!verdict.accepted) answer["reason"] = verdict.reason;
  return answer;
}

// Works in three stages: key checks that need no ledger, hashing without the lock so that other
// requests can go on, then the checks that depend on the chain, under the lock again. A malformed
// body throws std::invalid_argument; other refusals come back as a verdict.
ShareVerdict judge_share(Node& node, const json& body) {
  Submission share = submission_from_request(body);
  auto public_key = parse_public_key_hex(share.miner_pubkey);
  if (!public_key) return refused("miner_pubkey must be 64 lower-case hexadecimal digits");
  if (is_weak_public_key(*public_key)) return refused("miner_pubkey is a key anyone can sign for");
  if (derive_address(public_key->data()) != share.miner_address) {
    return refused("miner_address does not match miner_pubkey");
  }

  // Only what hashing needs is copied: the accepted nonces of a busy pool job can be many.
  struct Candidate {
    std::uint64_t id;
    canonical_json::HashPayload payload;
    std::optional<std::string> pool_payee;
  };
  std::vector<Candidate> candidates;
  {
    std::lock_guard lock(node.mutex);
    for (auto it = node.jobs.rbegin(); it != node.jobs.rend(); ++it) {  // newest first
      candidates.push_back({it->id, it->payload, it->pool_payee});
    }
  }
  // The request does not name its job: the one whose digest the signature covers is it.
  const Candidate* matched = nullptr;
  std::uint8_t digest[KORDANX_DIGEST_SIZE];
  for (const Candidate& job : candidates) {
    // The payee is part of the hashed text: the pool's address for a pool job, otherwise the
    // miner's own.
    std::string payee = job.pool_payee.value_or(share.miner_address);
    std::string text = canonical_json::serialize(hashed_payload(job.payload, share.nonce, payee));
    auto rom = epoch_rom(node.roms, job.payload.index, job.payload.dataset_cycle);
    kordanx_hash_payload(reinterpret_cast<const std::uint8_t*>(text.data()),
                         static_cast<uint32_t>(text.size()), rom.get(), KORDANX_ROM_SIZE, digest);
    if (verify_signature_b64(*public_key, to_hex(digest, 32), share.signature)) {
      matched = &job;
      // Stopping here leaves digest holding the matched job's digest, which the target test below
      // relies on.
      break;
    }
  }
  if (matched == nullptr)
    return refused("invalid signature: it signs no digest of a current job with this nonce");

  std::lock_guard lock(node.mutex);
  // The lock was free during hashing, so the job may have been dropped meanwhile; it is looked up
  // again by id, since the candidate is only a copy.
  Job* job = nullptr;
  for (auto& kept : node.jobs) {
    if (kept.id == matched->id) job = &kept;
  }
  if (job == nullptr) return refused_stale();
  std::string payee = job->pool_payee.value_or(share.miner_address);
  // All miners of a pool job share one payee, so a nonce counts once for the whole pool. Without a
  // pool, two miners may each use the same nonce.
  if (job->accepted_nonces.count({payee, share.nonce}) != 0)
    return refused("duplicate nonce: already submitted for this job");
  // block_for_job and append_block need a job that builds on the tip; a block added during hashing
  // ends it here.
  if (job->payload.previous_hash != tip(node.ledger).hash) return refused_stale();
  if (!digest_below_target(
          digest, target_for_difficulty(static_cast<std::uint64_t>(job->payload.difficulty)))) {
    return refused("digest not below target");
  }

  std::optional<Block> block;
  commit(node, [&](Ledger& ledger) {
    if (job->pool_payee) {
      // Share i of every N gets its slice of the reward: N shares pay exactly one reward in units.
      const std::int64_t n = node.options.shares_per_block, i = ledger.pool_shares % n;
      // Rounding down both bounds spreads the remainder. With N = 3 the slices are 333,333,333,
      // then 333,333,333, then 333,333,334 units, together 1,000,000,000.
      credit(ledger, share.miner_address, kBlockReward * (i + 1) / n - kBlockReward * i / n);
      ledger.pool_shares += 1;
      // Returning early leaves block empty, but commit still saves the credit and the share count.
      // With N = 3, the third share goes on to close a block.
      if (ledger.pool_shares % node.options.shares_per_block != 0) return;
    }
    block = block_for_job(*job, ledger, share.nonce, payee, unix_now());
    append_block(ledger, *block);
  });
  if (block) retarget(node);
  // Recorded only once the chain is saved: if commit throws, the miner can send the same share
  // again.
  job->accepted_nonces.insert({payee, share.nonce});
  if (block) print_block(*block);
  return {true, block.has_value(), ""};
}

std::optional<std::string> accept_transfer(Node& node, const json& body) {
  Transfer transfer = transfer_from_request(body);
  std::lock_guard lock(node.mutex);
  // Check and push happen under one lock, so two transfers cannot both be judged against the same
  // ledger.
  if (auto reason = refuse_transfer(node.ledger, transfer)) return reason;
  commit(node, [&](Ledger& ledger) { ledger.mempool.push_back(std::move(transfer)); });
  return std::nullopt;
}

Block make_block(Node& node, double now) {
  std::lock_guard lock(node.mutex);
  // This job never enters node.jobs, so no share can match it. The empty payee makes a block
  // without reward; a waiting transfer it carries is still applied.
  Job job = new_job(node.ledger, 0, now, node.difficulty, node.options.dataset_cycle, std::nullopt);
  Block block = block_for_job(job, node.ledger, 0, "", now);
  commit(node, [&](Ledger& ledger) { append_block(ledger, block); });
  retarget(node);
  print_block(block);
  return block;
}

void make_block_if_quiet(Node& node, double now) {
  if (node.options.block_interval <= 0) return;
  {
    std::lock_guard lock(node.mutex);
    // Any block restarts the wait, mined or not. With an interval of 30 and a tip at 100, a call
    // at 129 does nothing and one at 130 makes a block.
    if (now - tip(node.ledger).timestamp < node.options.block_interval) return;
  }
  make_block(node, now);
}

json balance_answer(Node& node, const std::string& address) {
  std::lock_guard lock(node.mutex);
  AccountView account = view_account(node.ledger, address);
  return {{"address", address},
          {"balance", to_krdn(account.balance)},
          {"spendable_balance", to_krdn(account.spendable_balance)},
          {"nonce", account.nonce},
          {"blocks_mined", account.blocks_mined},
          {"token", kToken}};
}

json transactions_answer(Node& node, const std::optional<std::string>& address, std::size_t limit) {
  auto involves = [&](const Block& block) {
    // Without an address every block is listed, including those with no transfer.
    if (!address || block.miner_address == *address) return true;
    if (!block.transfer) return false;
    if (block.transfer->payload.from_address == *address) return true;
    for (const auto& recipient : block.transfer->payload.recipients) {
      if (recipient.address == *address) return true;
    }
    return false;
  };
  std::lock_guard lock(node.mutex);
  json list = json::array();
  // Walks from the tip back, so the newest come first. The limit counts listed blocks, not visited
  // ones: a rarely used address can take the walk to the genesis block, and a limit of 0 gives an
  // empty array.
  for (auto it = node.ledger.blocks.rbegin();
       it != node.ledger.blocks.rend() && list.size() < limit; ++it) {
    if (involves(*it)) list.push_back(block_json(*it));
  }
  return list;
}

json status_answer(Node& node) {
  std::lock_guard lock(node.mutex);
  // The difficulty is the one new jobs will get, which after a retarget may differ from that of
  // the tip.
  return {{"tip_hash", tip(node.ledger).hash}, {"height", tip(node.ledger).index},
          {"difficulty", node.difficulty},     {"pending_transfers", node.ledger.mempool.size()},
          {"peers", node.options.peers},       {"pool", !node.options.pool_address.empty()},
          {"network", "kordan-devnet"}};
}
