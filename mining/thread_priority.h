#pragma once
// Mining threads yield the processor to everything else the user runs: the desktop (and our own
// dashboard) stays smooth, and mining takes what is left over.

// How far the calling thread's priority was lowered.
enum class ThreadPriority {
  idle,           // the system's idle scheduling class (Linux SCHED_IDLE, Windows IDLE priority)
  lowest_normal,  // the lowest ordinary priority (nice 19, Windows LOWEST), when idle was refused
  unchanged,      // the system refused both
};

// Lowers the calling thread, and only it, to the lowest priority the system offers.
ThreadPriority lower_current_thread_priority();

// False when the environment asks mining threads to keep the normal priority
// (KORDAN_MINING_PRIORITY=normal). The test runs set it: there two test programs share two
// processors, and idle-priority miners would wait behind the other test for seconds at a time.
bool mining_priority_lowered();
