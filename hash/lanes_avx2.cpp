// The lane kernels on AVX2: four lanes per 256-bit register, as one group or two. AVX2 has no
// 64-bit rotate, so the rotations by whole bytes are byte shuffles and the rotation by 63 is a
// shift pair. Compiled with AVX2 enabled; only called after the CPU has been checked.
#include <immintrin.h>

#include "blake2b_lanes.h"
#include "lane_machines.h"
#include "lanes.h"

namespace {

struct V256 {
  using T = __m256i;
  static constexpr int kLanes = 4;
  KX_LANES_INLINE T add(T a, T b) { return _mm256_add_epi64(a, b); }
  KX_LANES_INLINE T xor_(T a, T b) { return _mm256_xor_si256(a, b); }
  KX_LANES_INLINE T and_(T a, T b) { return _mm256_and_si256(a, b); }
  KX_LANES_INLINE T ror32(T a) { return _mm256_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)); }
  KX_LANES_INLINE T ror24(T a) {
    const T bytes = _mm256_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10, 3, 4, 5,
                                     6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10);
    return _mm256_shuffle_epi8(a, bytes);
  }
  KX_LANES_INLINE T ror16(T a) {
    const T bytes = _mm256_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9, 2, 3, 4,
                                     5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9);
    return _mm256_shuffle_epi8(a, bytes);
  }
  KX_LANES_INLINE T ror63(T a) {
    return _mm256_or_si256(_mm256_srli_epi64(a, 63), _mm256_add_epi64(a, a));
  }
  KX_LANES_INLINE T set1(uint64_t x) { return _mm256_set1_epi64x((long long)x); }
  KX_LANES_INLINE T load(const uint64_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const T*>(p));
  }
  KX_LANES_INLINE void store(uint64_t* p, T a) { _mm256_storeu_si256(reinterpret_cast<T*>(p), a); }
};

bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }

void expand_x4(const uint64_t (*start)[8], bool start_is_seed, uint8_t* const* out,
               uint32_t out_len) {
  expand_lanes<V256, 1>(start, start_is_seed, out, out_len);
}

void expand_x8(const uint64_t (*start)[8], bool start_is_seed, uint8_t* const* out,
               uint32_t out_len) {
  expand_lanes<V256, 2>(start, start_is_seed, out, out_len);
}

}  // namespace

namespace kordanx_lanes {
extern const ChainKernel kAvx2x4 = {"avx2x4",           4,           cpu_has_avx2, expand_x4,
                                    digest_lanes<V256>, run_programs};
extern const ChainKernel kAvx2x8 = {"avx2x8",           8,           cpu_has_avx2, expand_x8,
                                    digest_lanes<V256>, run_programs};
}  // namespace kordanx_lanes
