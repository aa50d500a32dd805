/*
 * Huge-page advice works on whole pages, so the allocator aligns the block first and then advises
 * it.
 */
#include "hash/rom_pages.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

extern "C" void kordanx_advise_huge_pages(void* memory, size_t bytes) {
#ifdef __linux__
  // Start rounds up and end rounds down, keeping neighbouring memory out: 5 MiB at address 1 MiB
  // yields 2 to 6 MiB.
  const uintptr_t first = ((uintptr_t)memory + KORDANX_HUGE_PAGE_SIZE - 1) /
                          KORDANX_HUGE_PAGE_SIZE * KORDANX_HUGE_PAGE_SIZE;
  const uintptr_t end =
      ((uintptr_t)memory + bytes) / KORDANX_HUGE_PAGE_SIZE * KORDANX_HUGE_PAGE_SIZE;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)bytes;
#endif
}

extern "C" uint8_t* kordanx_allocate_rom_memory(size_t bytes) {
  void* memory = ::operator new(bytes, std::align_val_t(KORDANX_HUGE_PAGE_SIZE), std::nothrow);
  if (memory) kordanx_advise_huge_pages(memory, bytes);
  return static_cast<uint8_t*>(memory);
}

// Aligned new must be paired with delete of the same alignment.
extern "C" void kordanx_free_rom_memory(uint8_t* memory) {
  ::operator delete(memory, std::align_val_t(KORDANX_HUGE_PAGE_SIZE));
}
