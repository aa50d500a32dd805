// What kordan-cli mine needs from the operating system: a stop request (Ctrl-C, or the
// system's request to end) that is never lost in a worker thread, and the hash self-test run
// where its 32 MiB buffer does not stay in the miner's memory.
#pragma once

// Takes over Ctrl-C and the end request for this process from now on: they no longer end it
// but are kept for wait_for_stop_request. Called before the mining threads exist.
void hold_stop_requests();

// Waits up to `milliseconds` for a stop request; true when one came.
bool wait_for_stop_request(int milliseconds);

// Runs the KordanX self-test, in a short-lived child process where the system has them (the
// test builds its ROM in a static 32 MiB buffer that would otherwise stay resident beside the
// mining ROM). True when it passed.
bool selftest_passes_isolated();
