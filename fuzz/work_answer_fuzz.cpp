// The /work answer into a MiningEngine::Work, then what the coordinator and the workers derive
// from an installed job: the payee check, the ROM seed, the batch size and the hashed text.
#include <cmath>
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "mining/attempt.h"
#include "mining/attempt_counting.h"
#include "net/printable_text.h"
#include "mining/rom_cache.h"
#include "mining/work_fetch.h"
#include "net/canonical_json.h"
#include "net/u256.h"
#include "wallet/keys.h"

namespace {
const std::string kOwnAddress = "KRD0123456789abcdef0123456789abcdef01234567";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto answer = fuzz::parse_answer(data, size);
  if (!answer) return 0;

  MiningEngine::Work work;
  work.index = 7;
  try {
    if (!read_work_answer(*answer, work, kOwnAddress)) {
      fuzz::check(work.index == 7 && !work.target, "no job leaves the record as it was");
      return 0;
    }
  } catch (const nlohmann::json::exception&) {
    return 0;
  } catch (const std::invalid_argument&) {  // std::stoll of an integer text
    return 0;
  } catch (const std::out_of_range&) {  // std::stoll, or a number outside 64 bits
    return 0;
  }

  fuzz::check(work.target.has_value(), "an accepted job has a target");
  fuzz::check(work.has_pool_miner_address || work.pool_miner_address == kOwnAddress,
              "a solo job credits the miner's own address");
  (void)is_valid_address(work.pool_miner_address);
  const std::string shown = printable_text(work.pool_miner_address);
  for (char c : shown)
    fuzz::check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "printable text");

  (void)rom_seed_text(work.index, work.dataset_cycle);
  (void)attempt_batch_size(static_cast<double>(work.difficulty));
  canonical_json::HashPayload payload = hash_payload_of(work);
  payload.nonce = 0xfedcba9876543210u;
  const std::string text = canonical_json::serialize(payload);
  fuzz::check(!text.empty() && text.front() == '{' && text.back() == '}',
              "a hashed text is an object");
  const auto target_bytes = u256_to_big_endian(*work.target);
  fuzz::check(u256_from_big_endian(target_bytes.data()) == *work.target, "target bytes read back");
  return 0;
}
