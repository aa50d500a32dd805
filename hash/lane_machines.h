// The register machines of several lanes stepping through their programs together, without
// branches on the program's flags or on ROM data. Included by exactly one source file per
// instruction set, which gets the 64-byte line folds of its own instruction set.
//
// Each instruction's operands are resolved one step ahead: while lane l executes instruction i,
// it takes the A word of instruction i + 1 (its line asked for one step before), works out the B
// line of i + 1 and asks for it, and asks for the first line of instruction i + 2 with the
// registers as they are now. A line therefore has the work of a whole step of every lane to
// arrive in. A guess made with registers that then change only wastes the request: every read
// uses the address computed from the registers of its own instruction.
//
// Lanes without a read at some position read a line of zeros instead, which stays in the first
// level cache; folding it into the line accumulator changes nothing and its word is 0.
#pragma once
#include <stdint.h>

#include "lanes.h"
#include "vm_machine.h"

namespace {

using kordanx_vm::kInstructionSize;
using kordanx_vm::Machine;

typedef uint64_t LineWords __attribute__((vector_size(64), aligned(1), may_alias));

alignas(64) const uint8_t kZeroLine[64] = {};

KX_LANES_INLINE uint32_t key_be(const uint8_t* p) {  // the low half of a big-endian constant
  uint32_t w;
  __builtin_memcpy(&w, p, 4);
  return __builtin_bswap32(w);
}

// condition ? yes : no, as a conditional move: the compiler would otherwise branch on flags that
// are random by design.
KX_LANES_INLINE uint64_t pick(uint32_t condition, uint64_t yes, uint64_t no) {
#if defined(__x86_64__)
  __asm__("test %[c], %[c]\n\tcmovnz %[y], %[n]"
          : [n] "+r"(no)
          : [c] "r"(condition), [y] "r"(yes)
          : "cc");
  return no;
#else
  return condition ? yes : no;
#endif
}

KX_LANES_INLINE const uint8_t* pick_line(uint32_t condition, const uint8_t* yes,
                                         const uint8_t* no) {
  return (const uint8_t*)pick(condition, (uint64_t)(uintptr_t)yes, (uint64_t)(uintptr_t)no);
}

// The ROM, as every lane sees it.
struct Rom {
  const uint8_t* base;
  uint32_t length;
  uint32_t line_mask;  // selects a line's first byte within the enclosing power of two

  // The line an address key selects; a line that would reach past the end is line 0 (never the
  // case for a ROM whose length is a power of two).
  template <bool kPowerOfTwo>
  inline __attribute__((always_inline)) const uint8_t* line(uint32_t key) const {
    uint32_t address = key & line_mask;
    if constexpr (!kPowerOfTwo)
      address = (uint32_t)pick((uint64_t)address + 64 > length, 0, address);
    return base + address;
  }
};

// A lane's next instruction, resolved before it executes.
struct Operands {
  const uint8_t* instruction;
  const uint8_t* a_line;  // the A read's line, or the zero line
  const uint8_t* b_line;  // the B read's line, or the zero line
  const uint8_t* b_word;  // the B word in b_line
  uint64_t a;             // the A operand
  uint64_t b_register;    // the B operand when it is a register, else 0
};

// The line the A read (or, without one, the B read) of `ins` would use with the registers as
// they are now; the zero line for an instruction without reads.
template <bool kPowerOfTwo>
KX_LANES_INLINE const uint8_t* first_line_guess(const Machine& m, const Rom& rom,
                                                const uint8_t* ins) {
  const uint8_t flags = ins[1];
  const uint32_t key = (uint32_t)pick(flags & 1, (uint32_t)m.r[ins[3] & 31] ^ key_be(ins + 12),
                                      (uint32_t)m.r[ins[4] & 31] ^ key_be(ins + 20));
  return pick_line(flags & 3, rom.line<kPowerOfTwo>(key), kZeroLine);
}

// Resolves the operands of `ins` from the registers as they are now: takes the A word, asks for
// the B line. Advances the read counter past the instruction's reads.
template <bool kPowerOfTwo>
KX_LANES_INLINE void resolve(Machine& m, const Rom& rom, const uint8_t* ins, Operands& next) {
  const uint32_t flags = ins[1];
  const uint32_t a_read = flags & 1, b_read = (flags >> 1) & 1;
  const uint64_t a_register = m.r[ins[3] & 31], b_register = m.r[ins[4] & 31];
  const uint8_t* a_rom_line = rom.line<kPowerOfTwo>((uint32_t)a_register ^ key_be(ins + 12));
  const uint8_t* a_line = pick_line(a_read, a_rom_line, kZeroLine);
  uint32_t reads = m.reads;
  const uint64_t a_word = load64_be(a_line + 8 * (reads % 8));  // 0 from the zero line
  reads += a_read;
  const uint8_t* b_rom_line =
      rom.line<kPowerOfTwo>(key_be(ins + 20) ^ (uint32_t)a_word ^ (uint32_t)b_register);
  const uint8_t* b_line = pick_line(b_read, b_rom_line, kZeroLine);
  __builtin_prefetch(b_line);
  next.instruction = ins;
  next.a_line = a_line;
  next.b_line = b_line;
  next.b_word = b_line + 8 * (reads % 8);
  next.a = pick(a_read, a_word, a_register);
  next.b_register = pick(b_read, 0, b_register);
  m.reads = reads + b_read;
}

// The result of `opcode` on a and b. The cheap operations are all computed and the opcode picks
// one; division and remainder (one program instruction in eight) take a branch.
KX_LANES_INLINE uint64_t lane_operation(uint32_t opcode, uint64_t a, uint64_t b) {
  const uint32_t op = opcode & 15;
  if (__builtin_expect(op - 4 < 2, 0)) return vm_operation(op, a, b);
  // Slot of each operation's result; division and remainder have none.
  static constexpr uint8_t kSlot[16] = {0, 1, 2, 3, 0, 0, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11};
  uint64_t results[12];
  const unsigned __int128 product = (unsigned __int128)a * b;
  results[0] = a + b;
  results[1] = a - b;
  results[2] = (uint64_t)product;
  results[3] = (uint64_t)(product >> 64);
  results[4] = isqrt64_constant_time(a) ^ b;
  results[5] = rotl64(a, (unsigned)b);
  results[6] = rotr64(a, (unsigned)b);
  results[7] = a ^ b;
  results[8] = a & b;
  results[9] = a | b;
  results[10] = ~(a ^ b);
  results[11] = vm_mix(a, b);
  return results[kSlot[op]];
}

// Runs one round's program in every lane. `programs[l]` holds the round's instructions followed
// by two instructions of zeros (no reads).
template <bool kPowerOfTwo>
KX_LANES_INLINE void run_lane_programs(Machine* m, uint32_t lanes, const uint8_t* const* programs) {
  const Rom rom{m[0].rom, m[0].rom_len, m[0].rom_mask & kordanx_vm::kLineAddressMask};
  Operands next[kordanx_lanes::kMaxLanes];
  for (uint32_t l = 0; l < lanes; ++l) {
    __builtin_prefetch(first_line_guess<kPowerOfTwo>(m[l], rom, programs[l]));
    __builtin_prefetch(first_line_guess<kPowerOfTwo>(m[l], rom, programs[l] + kInstructionSize));
  }
  for (uint32_t l = 0; l < lanes; ++l) resolve<kPowerOfTwo>(m[l], rom, programs[l], next[l]);

  for (uint64_t position = 0; position < 256 * kordanx_vm::kInstructions; position += 256) {
    for (uint32_t l = 0; l < lanes; ++l) {
      Machine& lane = m[l];
      Operands& now = next[l];
      const uint8_t* ins = now.instruction;
      const uint64_t b = load64_be(now.b_word) | now.b_register;
      *(LineWords*)lane.line_acc ^= *(const LineWords*)now.a_line ^ *(const LineWords*)now.b_line;
      lane.r[ins[2] & 31] = lane_operation(ins[0], now.a, b);
      lane.instruction_acc = rotl64(lane.instruction_acc ^ ins[0] ^ position, 13);
      resolve<kPowerOfTwo>(lane, rom, ins + kInstructionSize, now);
      __builtin_prefetch(first_line_guess<kPowerOfTwo>(lane, rom, ins + 2 * kInstructionSize));
    }
  }
}

void run_programs(Machine* machines, uint32_t lane_count, const uint8_t* const* programs) {
  const uint32_t length = machines[0].rom_len;
  if ((length & (length - 1)) == 0) {
    run_lane_programs<true>(machines, lane_count, programs);
  } else {
    run_lane_programs<false>(machines, lane_count, programs);
  }
}

}  // namespace
