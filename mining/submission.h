// Handing a found solution to the node and recording what it said.
#pragma once
#include <cstdint>

#include "mining/engine.h"

// Signs the first 32 digest bytes (as 64 lower-case hexadecimal digits) with the run's wallet
// key, POSTs the solution to the current node's /submit_work within `timeout_seconds`, enters
// the answer in the engine's books and updates the reject count and `last_event`. A transport or
// answer error counts the submission failed and becomes the event "submit failed: <message>";
// a signing error counts it failed and is thrown.
void submit_solution(MiningEngine& engine, const FoundSolution& solution, long timeout_seconds);

// A worker's found solution goes to the engine's solution queue; returns at once, always.
// `job_serial` is the engine's job_serial of the job the worker copied.
void hand_over_solution(MiningEngine& engine, const MiningEngine::Work& job,
                        std::uint64_t job_serial, std::uint64_t nonce, const std::uint8_t* digest);
