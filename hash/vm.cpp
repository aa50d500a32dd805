#include "vm.h"

#include "blake2b.h"
#include "bytes.h"
#include "expand.h"
#include "vm_ops.h"

namespace {

constexpr uint32_t kMaxInput = 96;
constexpr uint32_t kRegisters = 32;
constexpr uint32_t kInstructions = 256;
constexpr uint32_t kInstructionSize = 24;
constexpr uint32_t kProgramSize = kInstructions * kInstructionSize;  // 6,144 bytes
constexpr uint32_t kLineAddressMask = 0xffffffc0u;

uint32_t rom_mask_for(uint32_t rom_len) {
    uint64_t p = 1;
    while (p < rom_len) p <<= 1;
    return (uint32_t)(p - 1);
}

struct Machine {
    uint64_t r[kRegisters];
    uint64_t instruction_acc;
    uint8_t line_acc[64];
    uint32_t reads;
    const uint8_t* rom;
    uint32_t rom_len;
    uint32_t rom_mask;

    // Reads the line at an address, folds it into the line accumulator and returns the word
    // the read counter selects.
    uint64_t read_rom(uint32_t address) {
        if ((uint64_t)address + 64 > rom_len) address = 0;
        const uint8_t* line = rom + address;
        for (int k = 0; k < 64; ++k) line_acc[k] ^= line[k];
        uint64_t word = load64_be(line + 8 * (reads % 8));
        reads += 1;
        return word;
    }

    void execute(const uint8_t* ins, uint32_t index) {
        const uint8_t opcode = ins[0];
        const uint8_t flags = ins[1];
        const uint32_t dst = ins[2] & 31u;
        const uint32_t src_a = ins[3] & 31u;
        const uint32_t src_b = ins[4] & 31u;
        const uint64_t k1 = load64_be(ins + 8);
        const uint64_t k2 = load64_be(ins + 16);

        uint64_t a = r[src_a];
        uint32_t address_key = (uint32_t)k2;
        if (flags & 1) {
            uint32_t address = ((uint32_t)a ^ (uint32_t)k1) & rom_mask & kLineAddressMask;
            a = read_rom(address);
            address_key ^= (uint32_t)a;
        }
        uint64_t b;
        if (flags & 2) {
            uint32_t address = (address_key ^ (uint32_t)r[src_b]) & rom_mask & kLineAddressMask;
            b = read_rom(address);
        } else {
            b = r[src_b];
        }
        r[dst] = vm_operation(opcode, a, b);
        instruction_acc = rotl64(instruction_acc ^ opcode ^ ((uint64_t)index * 256), 13);
    }

    // Folds the register sum back into every register; returns the sum.
    uint64_t end_round() {
        uint64_t sum = 0;
        for (uint32_t k = 0; k < kRegisters; ++k) sum += r[k];
        for (uint32_t k = 0; k < kRegisters; ++k) r[k] = rotl64(r[k] ^ sum, (3 + 7 * k) % 63);
        return sum;
    }
};

}  // namespace

extern "C" void run_vm(const uint8_t* rom, uint32_t rom_len, const uint8_t* input, uint32_t input_len,
                       uint8_t out[64]) {
    Machine m;
    m.instruction_acc = 0;
    KX_FILL(m.line_acc, 0, sizeof m.line_acc);
    m.reads = 0;
    m.rom = rom;
    m.rom_len = rom_len;
    m.rom_mask = rom_mask_for(rom_len);

    uint8_t registers[kRegisters * 8 + 8];
    expand(input, input_len < kMaxInput ? input_len : kMaxInput, registers, sizeof registers);
    for (uint32_t k = 0; k < kRegisters; ++k) m.r[k] = load64_be(registers + 8 * k);

    uint8_t program_seed[64];
    KX_COPY(program_seed, registers + 256, 8);
    KX_FILL(program_seed + 8, 0, 56);

    uint8_t program[kProgramSize];
    for (uint32_t round = 0; round < 2; ++round) {
        expand(program_seed, 64, program, kProgramSize);
        for (uint32_t i = 0; i < kInstructions; ++i) m.execute(program + i * kInstructionSize, i);
        uint64_t sum = m.end_round();

        if (round == 0) {
            uint8_t summary[76];
            store64_be(summary, m.instruction_acc);
            KX_FILL(summary + 8, 0, 56);
            store64_le(summary + 64, sum);
            store32_le(summary + 72, round);
            blake2b_76(summary, program_seed);
        }
    }

    uint8_t final_block[388];
    store64_be(final_block, m.instruction_acc);
    KX_FILL(final_block + 8, 0, 56);
    KX_COPY(final_block + 64, m.line_acc, 64);
    store32_le(final_block + 128, m.reads);
    for (uint32_t k = 0; k < kRegisters; ++k) store64_be(final_block + 132 + 8 * k, m.r[k]);
    blake2b(final_block, sizeof final_block, out);
}
