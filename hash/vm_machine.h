// The register machine's state and the steps of one instruction, shared by the one-input path
// (vm.cpp) and the path that runs several inputs side by side (vm_lanes.cpp).
#pragma once
#include <stdint.h>

#include "bytes.h"
#include "vm_ops.h"

namespace kordanx_vm {

constexpr uint32_t kMaxInput = 96;
constexpr uint32_t kRegisters = 32;
constexpr uint32_t kRegisterFileBytes =
    kRegisters * 8 + 8;  // 32 registers, then the first program seed
constexpr uint32_t kInstructions = 256;
constexpr uint32_t kInstructionSize = 24;
constexpr uint32_t kProgramSize = kInstructions * kInstructionSize;  // 6,144 bytes
constexpr uint32_t kLineAddressMask = 0xffffffc0u;

static inline uint32_t rom_mask_for(uint32_t rom_len) {
  uint64_t p = 1;
  while (p < rom_len) p <<= 1;
  return (uint32_t)(p - 1);
}

struct Instruction {
  uint8_t opcode;
  uint8_t flags;  // bit 0: A comes from the ROM, bit 1: B comes from the ROM
  uint32_t dst, src_a, src_b;
  uint64_t k1, k2;
};

static inline Instruction decode(const uint8_t* ins) {
  return Instruction{ins[0],
                     ins[1],
                     ins[2] & 31u,
                     ins[3] & 31u,
                     ins[4] & 31u,
                     load64_be(ins + 8),
                     load64_be(ins + 16)};
}

struct Machine {
  uint64_t r[kRegisters];
  uint64_t instruction_acc;
  uint8_t line_acc[64];
  uint32_t reads;
  const uint8_t* rom;
  uint32_t rom_len;
  uint32_t rom_mask;

  void start(const uint8_t* rom_in, uint32_t rom_len_in,
             const uint8_t registers[kRegisterFileBytes]) {
    for (uint32_t k = 0; k < kRegisters; ++k) r[k] = load64_be(registers + 8 * k);
    instruction_acc = 0;
    KX_FILL(line_acc, 0, sizeof line_acc);
    reads = 0;
    rom = rom_in;
    rom_len = rom_len_in;
    rom_mask = rom_mask_for(rom_len_in);
  }

  // The line an address key selects; a line that would reach past the end is line 0.
  const uint8_t* line_at(uint32_t key) const {
    uint32_t address = key & rom_mask & kLineAddressMask;
    if ((uint64_t)address + 64 > rom_len) address = 0;
    return rom + address;
  }
  const uint8_t* a_line(const Instruction& in) const {
    return line_at((uint32_t)r[in.src_a] ^ (uint32_t)in.k1);
  }
  const uint8_t* b_line(const Instruction& in, uint32_t address_key) const {
    return line_at(address_key ^ (uint32_t)r[in.src_b]);
  }

  // The line an instruction reads first with the registers as they are now: its A line, else its
  // B line (the B line of an instruction with both reads depends on the A word and is not known).
  // For an instruction without reads any line will do.
  const uint8_t* first_line(const uint8_t* ins) const {
    const Instruction in = decode(ins);
    const uintptr_t a = (uintptr_t)a_line(in), b = (uintptr_t)b_line(in, (uint32_t)in.k2);
    const uintptr_t take_a = (uintptr_t)0 - (in.flags & 1);
    return (const uint8_t*)((a & take_a) | (b & ~take_a));
  }

  // Folds a line into the line accumulator and returns the word the read counter selects.
  uint64_t read_line(const uint8_t* line) {
    for (int k = 0; k < 64; ++k) line_acc[k] ^= line[k];
    uint64_t word = load64_be(line + 8 * (reads % 8));
    reads += 1;
    return word;
  }

  // Writes the operation's result and folds the opcode into the instruction accumulator.
  void write_result(const Instruction& in, uint64_t result, uint32_t index) {
    r[in.dst] = result;
    instruction_acc = rotl64(instruction_acc ^ in.opcode ^ ((uint64_t)index * 256), 13);
  }
  void finish(const Instruction& in, uint64_t a, uint64_t b, uint32_t index) {
    write_result(in, vm_operation(in.opcode, a, b), index);
  }

  void execute(const uint8_t* ins, uint32_t index) {
    const Instruction in = decode(ins);
    uint64_t a = r[in.src_a];
    uint32_t address_key = (uint32_t)in.k2;
    if (in.flags & 1) {
      a = read_line(a_line(in));
      address_key ^= (uint32_t)a;
    }
    uint64_t b = (in.flags & 2) ? read_line(b_line(in, address_key)) : r[in.src_b];
    finish(in, a, b, index);
  }

  // Folds the register sum back into every register; returns the sum.
  uint64_t end_round() {
    uint64_t sum = 0;
    for (uint32_t k = 0; k < kRegisters; ++k) sum += r[k];
    for (uint32_t k = 0; k < kRegisters; ++k) r[k] = rotl64(r[k] ^ sum, (3 + 7 * k) % 63);
    return sum;
  }

  // The 76-byte summary of round 0, the input of the next program seed.
  void round_summary(uint64_t sum, uint32_t round, uint8_t summary[76]) const {
    store64_be(summary, instruction_acc);
    KX_FILL(summary + 8, 0, 56);
    store64_le(summary + 64, sum);
    store32_le(summary + 72, round);
  }

  // The 388-byte block whose BLAKE2b-512 is the digest.
  void final_block(uint8_t block[388]) const {
    store64_be(block, instruction_acc);
    KX_FILL(block + 8, 0, 56);
    KX_COPY(block + 64, line_acc, 64);
    store32_le(block + 128, reads);
    for (uint32_t k = 0; k < kRegisters; ++k) store64_be(block + 132 + 8 * k, r[k]);
  }
};

}  // namespace kordanx_vm
