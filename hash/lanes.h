// Several KordanX hashes side by side: the expansion chains of all lanes run as one SIMD BLAKE2b
// (one 64-bit lane per input) and the machines step through their programs together so that
// their ROM reads overlap. Internal to the hash library; the entry point is
// kordanx_hash_payload_batch in kordanx.h.
#pragma once
#include <stdint.h>

namespace kordanx_vm {
struct Machine;
}

namespace kordanx_lanes {

constexpr uint32_t kMaxLanes = 16;

// One lane kernel (an instruction set's, or the portable one): the expansion chain, the other
// digests of a hash, the machines.
struct ChainKernel {
  const char* name;  // "avx2x4", "avx2x8", "avx512x8", "avx512x16"
  uint32_t lanes;
  bool (*cpu_supports)();
  // For each lane l < lanes: out[l][0..out_len) = V1[0..31] ‖ V2[0..31] ‖ ..., the last slice
  // cut to fit, where V(k+1) = BLAKE2b-512(Vk) and V1 = start[l] (the 64 bytes' little-endian
  // words), or BLAKE2b-512 of start[l] when start_is_seed.
  void (*expand)(const uint64_t (*start)[8], bool start_is_seed, uint8_t* const* out,
                 uint32_t out_len);
  // out[l][0..out_len) = BLAKE2b(inputs[l][0..input_lens[l])) with digest length out_len (1..64),
  // for l < lanes; the lengths may differ from lane to lane.
  void (*digest)(uint32_t lanes, const uint8_t* const* inputs, const uint32_t* input_lens,
                 uint32_t out_len, uint8_t* const* out);
  // Runs one round's program in machines[0..lane_count): see lane_machines.h.
  void (*run_programs)(kordanx_vm::Machine* machines, uint32_t lane_count,
                       const uint8_t* const* programs);
};

// Kernels for instruction sets compiled for this target (none off x86-64), widest last.
extern const ChainKernel* const kChainKernels[];
extern const uint32_t kChainKernelCount;

// The kernel of the "generic" path: plain code that runs on any CPU.
constexpr uint32_t kPortableLaneCount = 8;
extern const ChainKernel kPortableLanes;

// out[l][0..64) = run_vm(rom, rom_len, inputs[l], input_lens[l]) for l < kernel.lanes.
void run_vm_lanes(const ChainKernel& kernel, const uint8_t* rom, uint32_t rom_len,
                  const uint8_t* const* inputs, const uint32_t* input_lens, uint8_t* const* out);

}  // namespace kordanx_lanes
