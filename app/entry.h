#pragma once
// The program's entry: crash handlers, the hash self-test gate, then one mode by the command line.
#include <cstdint>
#include <string_view>

// The known-answer test run before any mode: nonzero when it passes.
using SelfTest = std::int32_t (*)();

// Shows a crash report and returns when the command line asks for that (launch_mode.h), before
// anything else. Otherwise installs the crash diagnostics, runs `self_test` (before any window or
// thread exists) and, if it passed, runs the mode the command-line text selects. Returns the exit
// code: the runner's, 0 for the settings box and for a preview without a live host window, 1 after
// a failed self-test (which is shown in a message box first, whatever the mode). main passes
// kordanx_selftest.
int run_lumora_kordan(std::string_view command_line, SelfTest self_test);
