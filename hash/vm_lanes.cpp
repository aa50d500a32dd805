// run_vm for several inputs at once: the expansion chains go through an instruction-set kernel,
// and the machines execute instruction i of every lane before instruction i + 1 of any, so that
// the ROM reads of different lanes are in flight together instead of one after another.
#include "lanes.h"

#include "vm_machine.h"

using namespace kordanx_vm;

namespace kordanx_lanes {

#if defined(__x86_64__) || defined(_M_X64)
extern const ChainKernel kAvx2x4, kAvx2x8, kAvx512x8, kAvx512x16;
const ChainKernel* const kChainKernels[] = {&kAvx2x4, &kAvx2x8, &kAvx512x8, &kAvx512x16};
const uint32_t kChainKernelCount = 4;
#else
const ChainKernel* const kChainKernels[] = {nullptr};
const uint32_t kChainKernelCount = 0;
#endif

namespace {

void words_le(const uint8_t* bytes, uint32_t count, uint64_t* words) {
  for (uint32_t i = 0; i < count; ++i) words[i] = load64_le(bytes + 8 * i);
}

// start[l] = the words of BLAKE2b-512(inputs[l][0..lens[l])) for every lane: a chain's first
// value.
void chain_starts(const ChainKernel& kernel, const uint8_t* const* inputs, const uint32_t* lens,
                  uint64_t (*start)[8]) {
  uint8_t digests[kMaxLanes][64];
  uint8_t* digest_out[kMaxLanes] = {};
  for (uint32_t l = 0; l < kernel.lanes; ++l) digest_out[l] = digests[l];
  kernel.digest(kernel.lanes, inputs, lens, 64, digest_out);
  for (uint32_t l = 0; l < kernel.lanes; ++l) words_le(digests[l], 8, start[l]);
}

}  // namespace

void run_vm_lanes(const ChainKernel& kernel, const uint8_t* rom, uint32_t rom_len,
                  const uint8_t* const* inputs, const uint32_t* input_lens, uint8_t* const* out) {
  const uint32_t lanes = kernel.lanes;
  uint64_t start[kMaxLanes][8];

  // Register files: the first chain value is BLAKE2b-512 of the input, whose length may differ
  // from lane to lane; the rest of the chain runs in the kernel.
  alignas(64) uint8_t registers[kMaxLanes][kRegisterFileBytes];
  uint8_t* register_out[kMaxLanes] = {};
  uint32_t used_lens[kMaxLanes] = {};
  for (uint32_t l = 0; l < lanes; ++l) {
    used_lens[l] = input_lens[l] < kMaxInput ? input_lens[l] : kMaxInput;
    register_out[l] = registers[l];
  }
  chain_starts(kernel, inputs, used_lens, start);
  kernel.expand(start, false, register_out, kRegisterFileBytes);

  Machine m[kMaxLanes];
  for (uint32_t l = 0; l < lanes; ++l) {
    m[l].start(rom, rom_len, registers[l]);
    start[l][0] = load64_le(registers[l] + 256);  // program seed: 8 bytes, then zeros
    for (int w = 1; w < 8; ++w) start[l][w] = 0;
  }

  // Each program is followed by two instructions of zeros, which the machines look at ahead.
  // Every program starts on a cache line of its own: with rows of 6,192 bytes the expansion's
  // 32-byte stores straddled two lines in every other row, and hashing ran at about 0.6 of the
  // speed.
  constexpr uint32_t kProgramStride = (kProgramSize + 2 * kInstructionSize + 63) / 64 * 64;
  alignas(64) uint8_t programs[kMaxLanes][kProgramStride];
  uint8_t* program_out[kMaxLanes] = {};
  for (uint32_t l = 0; l < lanes; ++l) {
    program_out[l] = programs[l];
    KX_FILL(programs[l] + kProgramSize, 0, 2 * kInstructionSize);
  }

  uint8_t summaries[kMaxLanes][76];
  const uint8_t* summary_in[kMaxLanes] = {};
  uint32_t summary_lens[kMaxLanes] = {};
  for (uint32_t l = 0; l < lanes; ++l) {
    summary_in[l] = summaries[l];
    summary_lens[l] = sizeof summaries[l];
  }
  for (uint32_t round = 0; round < 2; ++round) {
    kernel.expand(start, true, program_out, kProgramSize);
    kernel.run_programs(m, lanes, program_out);
    for (uint32_t l = 0; l < lanes; ++l) {
      uint64_t sum = m[l].end_round();
      if (round == 0) m[l].round_summary(sum, round, summaries[l]);
    }
    if (round == 0) chain_starts(kernel, summary_in, summary_lens, start);
  }

  uint8_t final_blocks[kMaxLanes][388];
  const uint8_t* final_in[kMaxLanes] = {};
  uint32_t final_lens[kMaxLanes] = {};
  for (uint32_t l = 0; l < lanes; ++l) {
    m[l].final_block(final_blocks[l]);
    final_in[l] = final_blocks[l];
    final_lens[l] = sizeof final_blocks[l];
  }
  kernel.digest(lanes, final_in, final_lens, 64, out);
}

}  // namespace kordanx_lanes
