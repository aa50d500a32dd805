// The ways this build can compute KordanX payload digests and which one is used: portable code
// that runs on any CPU ("generic", eight payloads side by side), or a multi-lane kernel for an
// instruction set the CPU supports. KORDAN_CPU picks one
// by name ("generic", "avx2", "avx512", or an exact path name below); unset, the widest
// supported path is used. Every path gives the same digests.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "hash/lanes.h"

struct HashPath {
  const char* name;  // "generic", "avx2x4", "avx2x8", "avx512x8", "avx512x16"
  uint32_t lanes;    // payloads per call
  const kordanx_lanes::ChainKernel* kernel;
};

// The paths this CPU can run, "generic" first.
std::vector<HashPath> supported_hash_paths();

// The path for a KORDAN_CPU value (null or empty: the best supported one). An unknown name gives
// the best supported path; a known one this CPU lacks gives the best supported below it.
HashPath choose_hash_path(const char* setting);

// The path this process hashes on: choose_hash_path of KORDAN_CPU, read once. The batch entry
// point and the miner's workers use it.
const HashPath& process_hash_path();

// True when the value is empty or one of the names choose_hash_path knows.
bool is_known_hash_path_setting(const std::string& setting);

// out + 64 * i = kordanx_hash_payload(payloads[i], payload_lens[i], rom, rom_len) for i < count,
// computed on `path`, `path.lanes` payloads at a time.
void hash_payloads_on(const HashPath& path, const uint8_t* const* payloads,
                      const uint32_t* payload_lens, uint32_t count, const uint8_t* rom,
                      uint32_t rom_len, uint8_t* out);

// The known answer through `path` itself, as the miner's workers will hash: `input` in each lane
// position in turn (the other lanes hold other inputs) over `rom` must give `expected` (64
// bytes) every time. A fault of a multi-lane kernel on some CPU would otherwise mine wrong
// digests unnoticed.
bool lanes_give_known_answer(const HashPath& path, const uint8_t* rom, uint32_t rom_len,
                             const uint8_t* input, uint32_t input_len, const uint8_t* expected);
