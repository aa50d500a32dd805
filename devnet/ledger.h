// The devnet's chain: blocks, account balances and nonces, and the transfers waiting for a block.
// Plain data and the rules that change it; the node (devnet/node.h) holds it under its lock.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devnet/money.h"
#include "devnet/options.h"
#include "net/canonical_json.h"

inline constexpr Units kBlockReward = 10 * kUnitsPerKrdn;
inline constexpr Units kMinimumFee = kUnitsPerKrdn / 100;
// One transfer pays at most this many recipients, so that the block records served stay small.
inline constexpr std::size_t kMaxRecipients = 100;
inline constexpr const char* kToken = "KRDN";

struct Transfer {
  canonical_json::TransferPayload payload;  // exactly the values whose canonical text was signed
  std::string sender_pubkey;                // 64 hexadecimal digits
  std::string signature;                    // Base64 Ed25519 over serialize(payload)
};

// Everything a transfer takes from its sender: the amounts plus the fee. Nothing when one of them
// is not a whole number of units (to_units) or the sum exceeds kMaxUnits.
std::optional<Units> transfer_total(const Transfer& transfer);
// The fee of a transfer the ledger took (it was checked then), in units.
Units transfer_fee(const Transfer& transfer);

struct Block {
  std::int64_t index = 0;
  double timestamp = 0;
  std::string hash;
  std::string previous_hash;
  std::string miner_address;  // empty for a block the devnet made without a miner
  Units reward = 0;           // credited to miner_address: the block reward plus the fee carried
  std::uint64_t nonce = 0;
  std::int64_t difficulty = 0;
  std::optional<Transfer> transfer;
};

struct Account {
  Units balance = 0;
  std::int64_t nonce = 0;  // transfers of this account already in blocks
  std::int64_t blocks_mined = 0;
};

struct Ledger {
  std::vector<Block> blocks;  // blocks[i].index == i; blocks[0] is the genesis block
  std::map<std::string, Account> accounts;
  std::deque<Transfer>
      mempool;  // accepted transfers in arrival order; the oldest goes into the next block
  std::int64_t pool_shares = 0;  // accepted pool shares since the chain began
};

// A new chain: the genesis block, with the given balances.
Ledger genesis_ledger(const std::vector<FundEntry>& funds, double now);

const Block& tip(const Ledger& ledger);

struct AccountView {
  Units balance = 0;
  Units spendable_balance = 0;  // balance less what waiting transfers will take
  std::int64_t nonce = 0;       // the nonce the account's next transfer must carry
  std::int64_t blocks_mined = 0;
};
AccountView view_account(const Ledger& ledger, const std::string& address);

// Reads a /submit_transfer body. Throws std::invalid_argument naming the malformed member, also
// for more than kMaxRecipients recipients and for an amount or fee that is no whole number of
// units (more than 8 decimals) or beyond kMaxUnits.
Transfer transfer_from_request(const nlohmann::json& body);

// Why the node refuses the transfer, or nothing when it may wait for a block: the signature over
// the canonical text verifies with sender_pubkey, from_address is derived from that key, the nonce
// is the account's next one, every amount is finite and positive, every recipient is an address,
// and the amounts plus the fee fit the spendable balance.
std::optional<std::string> refuse_transfer(const Ledger& ledger, const Transfer& transfer);

// Adds a block on top of the tip and applies it: the reward, the transfer it carries (which must be
// the oldest waiting one and is taken off the mempool), the account nonce.
void append_block(Ledger& ledger, Block block);

// Credits an account outside any block (pool share payouts).
void credit(Ledger& ledger, const std::string& address, Units amount);

// The served and stored forms. A block record carries every member the wallet reads: index,
// timestamp, miner_address, reward and transfer (from_address, recipients, amount, nonce), amounts
// in KRDN. The stored chain (version 2) keeps account balances as whole units ("balance_units");
// a version 1 chain, with balances in KRDN, still loads.
nlohmann::json transfer_json(const Transfer& transfer);
nlohmann::json block_json(const Block& block);
nlohmann::json ledger_json(const Ledger& ledger);

// Throws std::runtime_error naming what is wrong when the stored form is damaged or inconsistent.
Ledger ledger_from_json(const nlohmann::json& stored);
