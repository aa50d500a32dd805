// The devnet node: its chain, the jobs it handed out, and the judgement of everything clients
// submit. Every function takes the node's lock for as short as it can; hashing and signature checks
// of a share run outside it, so shares are judged in parallel.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "devnet/epoch_rom.h"
#include "devnet/jobs.h"
#include "devnet/ledger.h"
#include "devnet/options.h"

// Jobs remembered for judging shares: older ones are unknown to the node.
inline constexpr std::size_t kJobsKept = 16;

struct Node {
  DevnetOptions options;
  std::string chain_path;  // <state>/chain.json

  // Guards the members below. A change to the ledger is written to the chain file before the lock
  // is let go, so nobody sees, and no client is told of, a change that is not on disk.
  std::mutex mutex;
  Ledger ledger;
  std::deque<Job> jobs;         // newest last
  std::int64_t difficulty = 0;  // of the next jobs: fixed, or retargeted after every solo block
  std::uint64_t next_job_id = 1;

  RomCache roms{
      .capacity = 2};  // this epoch and the one before, for shares that arrive just after a change
};

// A change the node could not write to its chain file; the change was undone, in memory too.
struct ChainNotSaved : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Loads <state>/chain.json, or starts (and saves) a new chain with the --fund balances when there
// is none. Throws std::runtime_error with a message for the user when the file is damaged or a new
// chain cannot be saved.
void open_node(Node& node, const DevnetOptions& options, const std::string& state_dir);

// The job /work hands out now: the last one while the tip, the oldest waiting transfer and the
// payee stay the same, else a new one.
Job current_job(Node& node, const std::optional<std::string>& pool_payee);

struct ShareVerdict {
  bool accepted = false;
  bool block_found = false;
  std::string reason;  // why it was refused
  bool stale = false;  // refused because its job is no longer on the tip ("stale job")
};
nlohmann::json verdict_json(const ShareVerdict& verdict);

// Judges a /submit_work body as a real node would: miner_address must be derived from miner_pubkey;
// the signature must verify over the hexadecimal first 32 bytes of the KordanX digest of one of the
// node's jobs with this nonce and payee (the pool address for pool jobs, miner_address otherwise);
// that job must be on the tip, the nonce new for it, and the digest strictly below its target.
// Throws std::invalid_argument for a body that is not a submission at all, ChainNotSaved when an
// accepted share could not be saved (it then counts as never submitted).
ShareVerdict judge_share(Node& node, const nlohmann::json& body);

// Takes a /submit_transfer body into the mempool, or says why not.
// Throws std::invalid_argument for a body that is not a transfer at all, ChainNotSaved when the
// accepted transfer could not be saved (it is then not taken).
std::optional<std::string> accept_transfer(Node& node, const nlohmann::json& body);

// Makes a block without a miner on the tip, carrying the oldest waiting transfer, and returns it.
// Throws ChainNotSaved (and makes no block) when it cannot be saved.
Block make_block(Node& node, double now);

// make_block when no block was made for block_interval seconds (and the interval is not 0).
void make_block_if_quiet(Node& node, double now);

nlohmann::json balance_answer(Node& node, const std::string& address);
// Blocks newest first, only those that involve `address` when one is given.
nlohmann::json transactions_answer(Node& node, const std::optional<std::string>& address,
                                   std::size_t limit);
nlohmann::json status_answer(Node& node);

// Seconds since the Unix epoch with a fraction.
double unix_now();
