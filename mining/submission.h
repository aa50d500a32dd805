// Handing a found solution to the node and recording what it said.
#pragma once
#include <cstdint>

#include "mining/engine.h"

// Signs the first 32 digest bytes (as 64 lower-case hexadecimal digits) with the run's wallet
// key, POSTs the solution to the current node's /submit_work and updates the share, block and
// reject counters and `last_event`. A transport or answer error becomes the event
// "submit failed: <message>"; a signing error is thrown.
void submit_solution(MiningEngine& engine, std::int64_t job_index, std::uint64_t nonce,
                     const std::uint8_t* digest);

// A worker's found solution goes to the engine's queue for the submission thread, which submits
// the queued solutions in order with submit_solution. Returns at once unless the queue is full,
// then when there is room or stop is asked for (the solution is then dropped, as stop drops the
// queue).
void hand_over_solution(MiningEngine& engine, std::int64_t job_index, std::uint64_t nonce,
                        const std::uint8_t* digest);
