// The share target a difficulty implies, as the node hands it out in /work and judges against it.
#pragma once
#include <cstdint>

#include "net/u256.h"

// floor(2^256 / difficulty), capped at 2^256 - 1 so that difficulty 1 accepts every digest.
// difficulty must be at least 1.
U256 target_for_difficulty(std::uint64_t difficulty);
