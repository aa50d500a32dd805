// The lane kernel without instruction-set extensions, for CPUs without AVX2 (and hosts other than
// x86-64): each lane's expansion chain runs in turn on the one-lane BLAKE2b below, while the
// machines of all lanes step together as on the vector kernels, which keeps several ROM reads in
// flight and takes no branch on program data.
#include "blake2b_lanes.h"
#include "bytes.h"
#include "lane_machines.h"
#include "lanes.h"

// The lane code writes and folds words through their memory images.
static_assert(KX_LITTLE_ENDIAN_HOST, "the lane kernels are written for little-endian hosts");

namespace {

// A "vector" of one 64-bit lane.
struct V64 {
  using T = uint64_t;
  static constexpr int kLanes = 1;
  KX_LANES_INLINE T add(T a, T b) { return a + b; }
  KX_LANES_INLINE T xor_(T a, T b) { return a ^ b; }
  KX_LANES_INLINE T and_(T a, T b) { return a & b; }
  KX_LANES_INLINE T ror32(T a) { return rotr64(a, 32); }
  KX_LANES_INLINE T ror24(T a) { return rotr64(a, 24); }
  KX_LANES_INLINE T ror16(T a) { return rotr64(a, 16); }
  KX_LANES_INLINE T ror63(T a) { return rotr64(a, 63); }
  KX_LANES_INLINE T set1(uint64_t x) { return x; }
  KX_LANES_INLINE T load(const uint64_t* p) { return *p; }
  KX_LANES_INLINE void store(uint64_t* p, T a) { *p = a; }
};

bool any_cpu() { return true; }

void expand_each(const uint64_t (*start)[8], bool start_is_seed, uint8_t* const* out,
                 uint32_t out_len) {
  for (uint32_t l = 0; l < kordanx_lanes::kPortableLaneCount; ++l)
    expand_lanes<V64, 1>(start + l, start_is_seed, out + l, out_len);
}

}  // namespace

namespace kordanx_lanes {
extern const ChainKernel kPortableLanes = {"generic",   kPortableLaneCount, any_cpu,
                                           expand_each, digest_lanes<V64>,  run_programs};
}  // namespace kordanx_lanes
