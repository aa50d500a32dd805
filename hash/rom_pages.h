// Asking the system to back a ROM with 2 MiB pages: the hash reads 64-byte lines at random over
// 32 MiB, which with 4 KiB pages misses the TLB on almost every read, and building the ROM
// first-touches 8,192 small pages instead of 16 large ones. Native builds only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define KORDANX_HUGE_PAGE_SIZE ((size_t)2 << 20)

#ifdef __cplusplus
extern "C" {
#endif

// Offers the whole 2 MiB pages inside [memory, memory + bytes) for huge pages. Silently does
// nothing where the system has no such pages or refuses; the ROM works the same either way.
void kordanx_advise_huge_pages(void* memory, size_t bytes);

// Memory for a ROM of `bytes` bytes, not initialised: 2 MiB-aligned and offered for huge pages.
// Null when the memory cannot be had. Release it with kordanx_free_rom_memory.
uint8_t* kordanx_allocate_rom_memory(size_t bytes);
void kordanx_free_rom_memory(uint8_t* memory);

#ifdef __cplusplus
}
#endif
