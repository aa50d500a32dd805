/*
 * Keeps the chain, the accounts and the queue of waiting transfers, and converts them to and from
 * JSON. A client's transfer is parsed by transfer_from_request and judged by refuse_transfer; it
 * moves money only when append_block takes it from the front of the mempool. Balances are whole
 * Units, while transfer payloads keep the doubles whose canonical text is signed. Nothing here
 * takes a lock, so callers must not change a Ledger while another thread uses it.
 */
#include "devnet/ledger.h"

#include <cmath>
#include <stdexcept>

#include "devnet/verify.h"
#include "wallet/keys.h"

using nlohmann::json;

namespace {

const char* const kZeroHash = "0000000000000000000000000000000000000000000000000000000000000000";

// Member `key` of a request body with the JSON type the check asks for, else std::invalid_argument.
const json& member(const json& object, const char* key, bool (json::*type_check)() const,
                   const char* type_name) {
  // Checked first because find on a non-object returns end(), which would be reported as a missing
  // member.
  if (!object.is_object()) throw std::invalid_argument("the body must be a JSON object");
  auto it = object.find(key);
  if (it == object.end()) throw std::invalid_argument(std::string("\"") + key + "\" is missing");
  if (!((*it).*type_check)())
    throw std::invalid_argument(std::string("\"") + key + "\" must be " + type_name);
  return *it;
}

// Accepts whole numbers too, so a fee of 1 reads the same as 1.0.
double number(const json& object, const char* key) {
  return member(object, key, &json::is_number, "a number").get<double>();
}

std::string text(const json& object, const char* key) {
  return member(object, key, &json::is_string, "a string").get<std::string>();
}

std::int64_t integer(const json& object, const char* key) {
  const json& value = member(object, key, &json::is_number_integer, "a whole number");
  // The parser stores non-negative integers as unsigned, so 9223372036854775808 passes the type
  // check but would not fit the signed result.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) {
    throw std::invalid_argument(std::string("\"") + key + "\" is out of range");
  }
  return value.get<std::int64_t>();
}

std::uint64_t unsigned_integer(const json& object, const char* key) {
  const json& value = member(object, key, &json::is_number_integer, "a whole number");
  // A parsed integer that is not stored as unsigned had a minus sign. Unlike integer(), this takes
  // the full 64-bit range, which block nonces need.
  if (!value.is_number_unsigned())
    throw std::invalid_argument(std::string("\"") + key + "\" must not be negative");
  return value.get<std::uint64_t>();
}

// An amount read back from the chain file: exact units in a version 2 file; in a version 1 file,
// which kept KRDN as doubles that may have drifted, the nearest unit.
Units stored_units(double krdn, bool exact, const std::string& what) {
  if (auto units = to_units(krdn)) return *units;
  // With 100000000 units to the KRDN, a drifted 0.30000000000000004 becomes 30000000 units. The
  // bound keeps llround within its range, and isfinite keeps out NaN and infinity.
  if (!exact && std::isfinite(krdn) &&
      std::fabs(krdn) <= static_cast<double>(kMaxUnits / kUnitsPerKrdn))
    return std::llround(krdn * static_cast<double>(kUnitsPerKrdn));
  throw std::invalid_argument(what + " holds an impossible amount");
}

Block block_from_json(const json& stored, bool exact) {
  Block block;
  block.index = integer(stored, "index");
  block.timestamp = number(stored, "timestamp");
  block.hash = text(stored, "hash");
  block.previous_hash = text(stored, "previous_hash");
  block.miner_address = text(stored, "miner_address");
  // The index must be read before this, since the error message names the block by it.
  block.reward =
      stored_units(number(stored, "reward"), exact, "block " + std::to_string(block.index));
  block.nonce = unsigned_integer(stored, "nonce");
  block.difficulty = integer(stored, "difficulty");
  // block_json writes null for a block without a transfer, so null and a missing member mean the
  // same.
  if (stored.contains("transfer") && !stored["transfer"].is_null()) {
    block.transfer = transfer_from_request(stored["transfer"]);
  }
  return block;
}

void whole_units(double amount, const char* what) {
  // Values that are not finite pass here, because refuse_transfer has its own answers for them.
  if (std::isfinite(amount) && !to_units(amount)) {
    throw std::invalid_argument(std::string("\"") + what +
                                "\" must be at most 10000000000 KRDN with at most 8 decimals");
  }
}

}  // namespace

// Adds the fee and all amounts in units: fee 0.01 with amounts 1.5 and 2 gives 351000000. The
// result is empty when a term is not a whole number of units or the sum exceeds kMaxUnits; without
// recipients it is the fee alone.
std::optional<Units> transfer_total(const Transfer& transfer) {
  std::optional<Units> total = to_units(transfer.payload.fee);
  for (const auto& recipient : transfer.payload.recipients) {
    auto amount = to_units(recipient.amount);
    if (!total || !amount) return std::nullopt;
    *total += *amount;  // each term is at most kMaxUnits and so is the sum so far: no overflow
    if (*total > kMaxUnits) return std::nullopt;
  }
  return total;
}

// A fee that cannot be expressed in units counts as 0.
Units transfer_fee(const Transfer& transfer) { return to_units(transfer.payload.fee).value_or(0); }

Ledger genesis_ledger(const std::vector<FundEntry>& funds, double now) {
  Ledger ledger;
  Block genesis;
  genesis.timestamp = now;
  genesis.previous_hash = kZeroHash;
  // Hashing the start time gives devnets started at different times different genesis hashes, so
  // their blocks do not link to each other.
  genesis.hash = sha256_hex("kordan-devnet genesis " + canonical_json::number_text(now));
  ledger.blocks.push_back(genesis);
  // Funds go straight into the accounts and no block records them. An address listed twice
  // receives both amounts.
  for (const auto& fund : funds) ledger.accounts[fund.address].balance += fund.amount;
  return ledger;
}

// Needs at least one block. genesis_ledger creates one and ledger_from_json refuses a chain
// without any.
const Block& tip(const Ledger& ledger) { return ledger.blocks.back(); }

// Shows an account as it stands once its own waiting transfers are counted. With a stored nonce of
// 4 and two transfers waiting, the view's nonce is 6, the one the next transfer must carry.
// Balance stays the settled figure, and incoming waiting amounts are not added to the spendable
// one. An unknown address gives the default view.
AccountView view_account(const Ledger& ledger, const std::string& address) {
  AccountView view;
  auto it = ledger.accounts.find(address);
  if (it != ledger.accounts.end()) {
    view.balance = it->second.balance;
    view.nonce = it->second.nonce;
    view.blocks_mined = it->second.blocks_mined;
  }
  view.spendable_balance = view.balance;
  for (const auto& waiting : ledger.mempool) {
    if (waiting.payload.from_address != address) continue;
    view.spendable_balance -= transfer_total(waiting).value_or(0);  // waiting ones were checked
    view.nonce += 1;  // waiting transfers already used their nonces
  }
  return view;
}

// Checks form only and needs no ledger. It also reads transfers back from the chain file, where
// the derived "amount" and "hash" that transfer_json adds are ignored.
Transfer transfer_from_request(const json& body) {
  Transfer transfer;
  transfer.payload.fee = number(body, "fee");
  transfer.payload.from_address = text(body, "from_address");
  transfer.payload.nonce = integer(body, "nonce");
  transfer.payload.timestamp = number(body, "timestamp");
  const json& recipients = member(body, "recipients", &json::is_array, "an array");
  // Tested before the loop, so an overlong list is refused without copying its entries.
  if (recipients.size() > kMaxRecipients) {
    throw std::invalid_argument("a transfer pays at most " + std::to_string(kMaxRecipients) +
                                " recipients");
  }
  for (const json& recipient : recipients) {
    transfer.payload.recipients.push_back(
        {text(recipient, "address"), number(recipient, "amount")});
  }
  // What cannot be a whole number of units is not a transfer at all; whether a valid amount may
  // be spent is the ledger's judgement (refuse_transfer).
  whole_units(transfer.payload.fee, "fee");
  for (const auto& recipient : transfer.payload.recipients) whole_units(recipient.amount, "amount");
  transfer.sender_pubkey = text(body, "sender_pubkey");
  transfer.signature = text(body, "signature");
  return transfer;
}

// Returns the reason for refusal, or nothing when the transfer may be queued; the ledger is left
// unchanged. Key, address and signature are settled first, so the later checks concern a transfer
// its sender really signed.
std::optional<std::string> refuse_transfer(const Ledger& ledger, const Transfer& transfer) {
  const auto& payload = transfer.payload;
  auto public_key = parse_public_key_hex(transfer.sender_pubkey);
  if (!public_key) return "sender_pubkey must be 64 lower-case hexadecimal digits";
  if (is_weak_public_key(*public_key)) return "sender_pubkey is a key anyone can sign for";
  // Ties the key to the account. Without this, a valid signature by one key could spend another
  // address's balance.
  if (derive_address(public_key->data()) != payload.from_address)
    return "from_address does not match sender_pubkey";
  // The signature covers the canonical text, so it is rebuilt here from the parsed values and must
  // match what the client signed byte for byte.
  if (!verify_signature_b64(*public_key, canonical_json::serialize(payload), transfer.signature)) {
    return "invalid signature";
  }
  AccountView sender = view_account(ledger, payload.from_address);
  // The expected nonce already counts waiting transfers. A sender can therefore queue several in a
  // row, and sending the same one twice fails here.
  if (payload.nonce != sender.nonce) {
    return "wrong nonce: expected " + std::to_string(sender.nonce) + ", got " +
           std::to_string(payload.nonce);
  }
  if (!std::isfinite(payload.timestamp)) return "timestamp must be finite";
  if (payload.recipients.empty()) return "no recipients";
  for (const auto& recipient : payload.recipients) {
    if (!is_valid_address(recipient.address))
      return "recipient " + recipient.address + " is not a KRDN address";
    // The finite test is needed besides the comparison, since NaN <= 0 is false.
    if (!std::isfinite(recipient.amount) || recipient.amount <= 0)
      return "amounts must be finite and positive";
  }
  if (!std::isfinite(payload.fee) || payload.fee < 0.01) return "fee must be at least 0.01";
  // Each value is known to be finite and in its lower bound by now, so an empty total means too
  // many decimals or too large a sum.
  auto total = transfer_total(transfer);
  if (!total)
    return "amounts must be whole numbers of 0.00000001 KRDN, together at most 10000000000 KRDN";
  // The total includes the fee. With 5 KRDN held and 3 tied up in waiting transfers, a new total
  // of 2.5 is refused because only 2 is left.
  if (*total > sender.spendable_balance) return "insufficient spendable balance";
  return std::nullopt;
}

void append_block(Ledger& ledger, Block block) {
  if (block.index != tip(ledger).index + 1 || block.previous_hash != tip(ledger).hash) {
    throw std::logic_error("a block must build on the tip");
  }
  // A block without a miner address credits its reward to nobody.
  if (!block.miner_address.empty()) {
    Account& miner = ledger.accounts[block.miner_address];
    miner.balance += block.reward;
    miner.blocks_mined += 1;
  }
  if (block.transfer) {
    const auto& payload = block.transfer->payload;
    // Compares the canonical text of the payloads, the same text the job's transfer hash is made
    // from.
    if (ledger.mempool.empty() || canonical_json::serialize(ledger.mempool.front().payload) !=
                                      canonical_json::serialize(payload)) {
      throw std::logic_error("a block must carry the oldest waiting transfer");
    }
    Account& sender = ledger.accounts[payload.from_address];
    // The sender pays amounts plus fee, but recipients receive only the amounts. No account is
    // credited with the fee here, so a miner's share of it has to be part of block.reward already.
    sender.balance -= transfer_total(*block.transfer).value_or(0);  // checked when it was taken
    sender.nonce += 1;
    for (const auto& recipient : payload.recipients)
      ledger.accounts[recipient.address].balance += to_units(recipient.amount).value_or(0);
    // The payload reference points into the block, not the queue, so the pop does not affect it.
    ledger.mempool.pop_front();
  }
  // The move comes last because the payload reference above is into this block.
  ledger.blocks.push_back(std::move(block));
}

// Changes a balance without a block to record it, and creates the account if the address is new.
void credit(Ledger& ledger, const std::string& address, Units amount) {
  ledger.accounts[address].balance += amount;
}

// "amount" is the total including the fee: 1 KRDN sent with a fee of 0.01 shows 1.01. "hash" is
// the SHA-256 of the canonical text, without the signature.
json transfer_json(const Transfer& transfer) {
  const auto& payload = transfer.payload;
  json recipients = json::array();
  for (const auto& recipient : payload.recipients) {
    recipients.push_back({{"address", recipient.address}, {"amount", recipient.amount}});
  }
  return {{"from_address", payload.from_address},
          {"recipients", recipients},
          {"amount", to_krdn(transfer_total(transfer).value_or(0))},
          {"fee", payload.fee},
          {"nonce", payload.nonce},
          {"timestamp", payload.timestamp},
          {"sender_pubkey", transfer.sender_pubkey},
          {"signature", transfer.signature},
          {"hash", sha256_hex(canonical_json::serialize(payload))}};
}

json block_json(const Block& block) {
  return {{"index", block.index},
          {"timestamp", block.timestamp},
          {"hash", block.hash},
          {"previous_hash", block.previous_hash},
          {"miner_address", block.miner_address},
          {"reward", to_krdn(block.reward)},
          {"nonce", block.nonce},
          {"difficulty", block.difficulty},
          {"transfer", block.transfer ? transfer_json(*block.transfer) : json(nullptr)}};
}

json ledger_json(const Ledger& ledger) {
  json blocks = json::array();
  for (const auto& block : ledger.blocks) blocks.push_back(block_json(block));
  json accounts = json::object();
  for (const auto& [address, account] : ledger.accounts) {
    // Balances are written as integer units, so they reload exactly. The member is named
    // differently from the "balance" of version 1, and ledger_from_json picks between them by
    // version.
    accounts[address] = {{"balance_units", account.balance},
                         {"nonce", account.nonce},
                         {"blocks_mined", account.blocks_mined}};
  }
  json mempool = json::array();
  for (const auto& transfer : ledger.mempool) mempool.push_back(transfer_json(transfer));
  return {{"format", "kordan-devnet chain"},
          {"version", 2},
          {"blocks", blocks},
          {"accounts", accounts},
          {"mempool", mempool},
          {"pool_shares", ledger.pool_shares}};
}

// Builds the ledger in a local variable, so a file that fails any check yields an exception and
// never a half-filled ledger.
Ledger ledger_from_json(const json& stored) {
  try {
    if (!stored.is_object() || stored.value("format", "") != "kordan-devnet chain") {
      throw std::invalid_argument("it is not a kordan-devnet chain");
    }
    std::int64_t version = integer(stored, "version");
    if (version != 1 && version != 2) throw std::invalid_argument("unknown version");
    const bool exact = version == 2;
    Ledger ledger;
    for (const json& block : member(stored, "blocks", &json::is_array, "an array")) {
      ledger.blocks.push_back(block_from_json(block, exact));
    }
    if (ledger.blocks.empty()) throw std::invalid_argument("there is no genesis block");
    for (size_t i = 0; i < ledger.blocks.size(); ++i) {
      const Block& block = ledger.blocks[i];
      // Position i must hold index i, which makes genesis block 0. The i > 0 test keeps the first
      // block from looking at one before it.
      if (block.index != static_cast<std::int64_t>(i) ||
          (i > 0 && block.previous_hash != ledger.blocks[i - 1].hash)) {
        throw std::invalid_argument("block " + std::to_string(i) +
                                    " does not follow the one before it");
      }
    }
    for (const auto& [address, account] :
         member(stored, "accounts", &json::is_object, "an object").items()) {
      Account& entry = ledger.accounts[address];
      entry.balance = exact ? integer(account, "balance_units")
                            : stored_units(number(account, "balance"), false, "account " + address);
      entry.nonce = integer(account, "nonce");
      entry.blocks_mined = integer(account, "blocks_mined");
      // The upper limit is far inside the 64-bit range, which leaves room for later credits to be
      // added without overflow.
      if (entry.balance < 0 || entry.balance > 2 * kMaxUnits || entry.nonce < 0 ||
          entry.blocks_mined < 0) {
        throw std::invalid_argument("account " + address + " holds impossible values");
      }
    }
    for (const json& transfer : member(stored, "mempool", &json::is_array, "an array")) {
      // File order is queue order, so the front is still the oldest transfer after a restart.
      ledger.mempool.push_back(transfer_from_request(transfer));
    }
    ledger.pool_shares = integer(stored, "pool_shares");
    return ledger;
  } catch (const std::invalid_argument& e) {
    // Both handlers turn their error into std::runtime_error, so a caller handles one type for bad
    // contents. The JSON library's exceptions do not derive from std::invalid_argument and need
    // their own handler.
    throw std::runtime_error(e.what());
  } catch (const json::exception& e) {
    throw std::runtime_error(e.what());
  }
}
