#include "vm.h"

#include "blake2b.h"
#include "expand.h"
#include "vm_machine.h"

using namespace kordanx_vm;

extern "C" void run_vm(const uint8_t* rom, uint32_t rom_len, const uint8_t* input,
                       uint32_t input_len, uint8_t out[64]) {
  uint8_t registers[kRegisterFileBytes];
  expand(input, input_len < kMaxInput ? input_len : kMaxInput, registers, sizeof registers);
  Machine m;
  m.start(rom, rom_len, registers);

  uint8_t program_seed[64];
  KX_COPY(program_seed, registers + 256, 8);
  KX_FILL(program_seed + 8, 0, 56);

  uint8_t program[kProgramSize];
  for (uint32_t round = 0; round < 2; ++round) {
    expand(program_seed, 64, program, kProgramSize);
    for (uint32_t i = 0; i < kInstructions; ++i) {
      // The line of the instruction after next is asked for now, so it arrives while this one
      // and the next run. A register those two change makes the request a wasted one, never a
      // wrong result.
      if (i + 2 < kInstructions)
        __builtin_prefetch(m.first_line(program + (i + 2) * kInstructionSize));
      m.execute(program + i * kInstructionSize, i);
    }
    uint64_t sum = m.end_round();

    if (round == 0) {
      uint8_t summary[76];
      m.round_summary(sum, round, summary);
      blake2b_76(summary, program_seed);
    }
  }

  uint8_t final_block[388];
  m.final_block(final_block);
  blake2b(final_block, sizeof final_block, out);
}
