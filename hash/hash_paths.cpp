/*
 * Selects which lane kernel hashes payloads on this CPU and runs batches through it. A setting
 * string, taken from the environment for the process-wide path, is resolved against the kernel
 * table and the CPU's support, with the portable kernel as fallback. Each batch is first digested
 * to 32 bytes per payload, and those digests are then the inputs of the lane VM.
 */
#include "hash/hash_paths.h"

#include <cstdlib>
#include <cstring>

#include "hash/kordanx.h"

namespace {

constexpr HashPath kGeneric = {"generic", kordanx_lanes::kPortableLaneCount,
                               &kordanx_lanes::kPortableLanes};

// Names a setting may use for a family: the widest path of the family is meant.
struct Family {
  const char* setting;
  const char* widest;
};
constexpr Family kFamilies[] = {{"avx2", "avx2x8"}, {"avx512", "avx512x16"}};

}  // namespace

// The generic path is put in unconditionally, so the list is never empty. Supported kernels follow
// in table order, which lets choose_hash_path take the last entry as its default.
std::vector<HashPath> supported_hash_paths() {
  std::vector<HashPath> paths{kGeneric};
  for (uint32_t i = 0; i < kordanx_lanes::kChainKernelCount; ++i) {
    const kordanx_lanes::ChainKernel* kernel = kordanx_lanes::kChainKernels[i];
    if (kernel->cpu_supports()) paths.push_back({kernel->name, kernel->lanes, kernel});
  }
  return paths;
}

bool is_known_hash_path_setting(const std::string& setting) {
  if (setting.empty() || setting == kGeneric.name) return true;
  for (const Family& family : kFamilies) {
    if (setting == family.setting) return true;
  }
  for (uint32_t i = 0; i < kordanx_lanes::kChainKernelCount; ++i) {
    if (setting == kordanx_lanes::kChainKernels[i]->name) return true;
  }
  return false;
}

// A null, empty or unknown setting yields the last supported path. A known kernel this CPU lacks
// falls back to an earlier one instead of failing.
HashPath choose_hash_path(const char* setting) {
  std::vector<HashPath> supported = supported_hash_paths();
  std::string wanted = setting ? setting : "";
  for (const Family& family : kFamilies) {
    if (wanted == family.setting) wanted = family.widest;
  }
  if (wanted.empty() || !is_known_hash_path_setting(wanted)) return supported.back();
  if (wanted == kGeneric.name) return kGeneric;
  // Kernels are listed by increasing width and instruction set: take the named one or the best
  // supported one listed before it.
  HashPath best = kGeneric;
  // The walk stops at the named kernel even if the CPU lacks it, so nothing listed later is
  // picked. If no kernel up to that point is supported, best stays generic.
  for (uint32_t i = 0; i < kordanx_lanes::kChainKernelCount; ++i) {
    const kordanx_lanes::ChainKernel* kernel = kordanx_lanes::kChainKernels[i];
    if (kernel->cpu_supports()) best = {kernel->name, kernel->lanes, kernel};
    if (wanted == kernel->name) break;
  }
  return best;
}

// Writes 64 bytes per payload to out, in payload order; a count of 0 writes nothing. With 8 lanes
// and 10 payloads, the second batch has payloads 8 and 9 in lanes 0 and 1, and lanes 2 to 7 repeat
// payload 9.
void hash_payloads_on(const HashPath& path, const uint8_t* const* payloads,
                      const uint32_t* payload_lens, uint32_t count, const uint8_t* rom,
                      uint32_t rom_len, uint8_t* out) {
  const uint32_t lanes = path.lanes;
  for (uint32_t done = 0; done < count; done += lanes) {
    // A short last batch fills its spare lanes with its last payload; their digests are dropped.
    uint8_t digests[kordanx_lanes::kMaxLanes][32];
    const uint8_t* batch[kordanx_lanes::kMaxLanes];
    uint32_t batch_lens[kordanx_lanes::kMaxLanes];
    uint8_t* digest_out[kordanx_lanes::kMaxLanes];
    const uint8_t* inputs[kordanx_lanes::kMaxLanes];
    uint32_t input_lens[kordanx_lanes::kMaxLanes];
    uint8_t spare[kordanx_lanes::kMaxLanes][64];
    uint8_t* lane_out[kordanx_lanes::kMaxLanes];
    for (uint32_t l = 0; l < lanes; ++l) {
      const uint32_t i = done + l < count ? done + l : count - 1;
      batch[l] = payloads[i];
      batch_lens[l] = payload_lens[i];
      digest_out[l] = digests[l];
      inputs[l] = digests[l];
      input_lens[l] = 32;
      // Spare lanes need a real 64-byte target too, since the kernel runs at full width and out
      // has no room for them.
      lane_out[l] = done + l < count ? out + 64 * (done + l) : spare[l];
    }
    path.kernel->digest(lanes, batch, batch_lens, 32, digest_out);
    kordanx_lanes::run_vm_lanes(*path.kernel, rom, rom_len, inputs, input_lens, lane_out);
  }
}

// Moves the known input through every lane in turn while the other lanes hold different data, so a
// lane that mixes in a neighbour's state shows up as a wrong digest.
bool lanes_give_known_answer(const HashPath& path, const uint8_t* rom, uint32_t rom_len,
                             const uint8_t* input, uint32_t input_len, const uint8_t* expected) {
  const uint32_t lanes = path.lanes;
  // Other inputs beside the known one: the known one with its last byte changed per lane.
  uint8_t others[kordanx_lanes::kMaxLanes][96];
  const uint32_t other_len = input_len < sizeof others[0] ? input_len : sizeof others[0];
  uint8_t digests[kordanx_lanes::kMaxLanes][64];
  const uint8_t* inputs[kordanx_lanes::kMaxLanes];
  uint32_t input_lens[kordanx_lanes::kMaxLanes];
  uint8_t* lane_out[kordanx_lanes::kMaxLanes];
  for (uint32_t position = 0; position < lanes; ++position) {
    for (uint32_t l = 0; l < lanes; ++l) {
      std::memcpy(others[l], input, other_len);
      // The xor value always has its top bit set, so it is never zero and the last byte really
      // changes. Lane 0 uses 0x81, lane 1 uses 0x82.
      if (other_len > 0) others[l][other_len - 1] ^= static_cast<uint8_t>(0x80 | (l + 1));
      inputs[l] = l == position ? input : others[l];
      input_lens[l] = l == position ? input_len : other_len;
      lane_out[l] = digests[l];
    }
    kordanx_lanes::run_vm_lanes(*path.kernel, rom, rom_len, inputs, input_lens, lane_out);
    if (std::memcmp(digests[position], expected, 64) != 0) return false;
  }
  return true;
}

// The static is initialised once, on the first call, even with several threads. Later changes to
// the environment variable have no effect, so the lane count stays constant for callers that size
// their batches by it.
const HashPath& process_hash_path() {
  static const HashPath path = choose_hash_path(std::getenv("KORDAN_CPU"));
  return path;
}

extern "C" {

__attribute__((visibility("default"))) uint32_t kordanx_batch_lanes(void) {
  return process_hash_path().lanes;
}

__attribute__((visibility("default"))) const char* kordanx_hash_path_name(void) {
  return process_hash_path().name;
}

__attribute__((visibility("default"))) void kordanx_hash_payload_batch(
    const uint8_t* const* payloads, const uint32_t* payload_lens, uint32_t count,
    const uint8_t* rom, uint32_t rom_len, uint8_t* out) {
  hash_payloads_on(process_hash_path(), payloads, payload_lens, count, rom, rom_len, out);
}

}  // extern "C"
