#pragma once
// The root certificates compiled into the programs (generated at build time from the
// system's CA bundle by embed_roots.cmake). Read them through net/trust_roots.h.
#include <cstddef>

namespace embedded_roots {

extern const char kPem[];           // concatenated PEM blocks, each ending in a newline
extern const std::size_t kPemSize;  // bytes of kPem, without the terminating zero
extern const std::size_t kCertificateCount;

}  // namespace embedded_roots
