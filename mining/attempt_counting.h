// How workers publish their attempt counts and where each worker starts its nonces.
#pragma once
#include <cstdint>

// Attempts a worker collects before adding them to the shared counter: about a fortieth of the
// hit's difficulty, kept within 200..20,000 so that the counter is never contended yet moves
// often enough for the hash rate and effort. 20,000 when the difficulty is unknown (not above 0).
std::uint64_t attempt_batch_size(double hit_difficulty);

// Worker k's first nonce for a freshly copied job: k + (R >> 1) for 8 bytes R from the
// cryptographic random source, read little-endian. Throws std::runtime_error "RAND_bytes failed".
std::uint64_t random_start_nonce(int worker_index);
