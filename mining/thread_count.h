#pragma once
// How many mining threads a run gets when the user has not said.

// One per hardware thread, at most 4 (1 when the system does not say): more rarely adds to the
// hash rate, since every thread reads the same 32 MiB ROM through the shared memory bus, while
// each one takes a processor away from the desktop.
int default_mining_threads();
