// The lane kernels on AVX-512: eight lanes per 512-bit register, as one group or two.
// Compiled with AVX-512 enabled; only called after the CPU has been checked.
#include <immintrin.h>

// GCC 12 reports the deliberately undefined pass-through operand inside _mm512_ror_epi64 (clang
// has no such warning, and would warn about the unknown name).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "blake2b_lanes.h"
#include "lane_machines.h"
#include "lanes.h"

namespace {

struct V512 {
  using T = __m512i;
  static constexpr int kLanes = 8;
  KX_LANES_INLINE T add(T a, T b) { return _mm512_add_epi64(a, b); }
  KX_LANES_INLINE T xor_(T a, T b) { return _mm512_xor_si512(a, b); }
  KX_LANES_INLINE T and_(T a, T b) { return _mm512_and_si512(a, b); }
  KX_LANES_INLINE T ror32(T a) { return _mm512_ror_epi64(a, 32); }
  KX_LANES_INLINE T ror24(T a) { return _mm512_ror_epi64(a, 24); }
  KX_LANES_INLINE T ror16(T a) { return _mm512_ror_epi64(a, 16); }
  KX_LANES_INLINE T ror63(T a) { return _mm512_ror_epi64(a, 63); }
  KX_LANES_INLINE T set1(uint64_t x) { return _mm512_set1_epi64((long long)x); }
  KX_LANES_INLINE T load(const uint64_t* p) { return _mm512_loadu_si512(p); }
  KX_LANES_INLINE void store(uint64_t* p, T a) { _mm512_storeu_si512(p, a); }
};

bool cpu_has_avx512() { return __builtin_cpu_supports("avx512f"); }

void expand_x8(const uint64_t (*start)[8], bool start_is_seed, uint8_t* const* out,
               uint32_t out_len) {
  expand_lanes<V512, 1>(start, start_is_seed, out, out_len);
}

void expand_x16(const uint64_t (*start)[8], bool start_is_seed, uint8_t* const* out,
                uint32_t out_len) {
  expand_lanes<V512, 2>(start, start_is_seed, out, out_len);
}

}  // namespace

namespace kordanx_lanes {
extern const ChainKernel kAvx512x8 = {"avx512x8",         8,           cpu_has_avx512, expand_x8,
                                      digest_lanes<V512>, run_programs};
extern const ChainKernel kAvx512x16 = {"avx512x16",        16,          cpu_has_avx512, expand_x16,
                                       digest_lanes<V512>, run_programs};
}  // namespace kordanx_lanes
