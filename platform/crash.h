#pragma once
// What crash reporting needs from the system: catching hardware faults, and getting a report
// out of a process that can no longer be trusted. Everything marked fault-safe may run inside
// the fault reporter while another thread holds a lock of the allocator or of stdio.
//
// Linux (crash_posix.cpp): the faults are the signals SIGSEGV, SIGBUS, SIGILL and SIGFPE, caught
// on an alternate stack; fault-safe means async-signal-safe; the new process is started with
// fork and exec of /proc/self/exe, its input a pipe.
//
// Windows (crash_win32.cpp): the faults are structured exceptions nobody handled (access
// violations and the like, on any thread), caught by the process's unhandled-exception filter;
// `code` is the exception code; the new process is started with CreateProcess, its input a pipe
// that already holds the whole text.
#include <cstddef>
#include <cstdint>

namespace platform {

// Called once, on the faulting thread, for the first fatal fault of the process: an invalid
// memory access, an illegal instruction or an arithmetic fault. `code` is the system's number
// for the fault (signal number, exception code), `address` the faulting address the system
// reports (on Linux the memory address for an invalid access, the instruction for the others; on
// Windows the instruction). It must use fault-safe calls only. On Linux it runs on a stack of its
// own on the main thread, and when it returns the process dies of the original signal, so its
// exit status says it crashed; on Windows the process then ends with the exception code.
using FaultReporter = void (*)(std::uint32_t code, std::uintptr_t address);

// Installs the reporter for the whole process. On Linux the calling thread gets an alternate
// stack (so a stack overflow there is reported too); faults on other threads are reported on
// their own stacks.
void install_fault_reporter(FaultReporter reporter);

// Writes the bytes to standard error. Fault-safe.
void write_to_standard_error(const char* text, std::size_t length);

// Starts this program's executable again as "<executable> <argument>" with `text` (at most
// kMaxRelayedText bytes of it) on its standard input and waits until that process has ended.
// The new process shares nothing with this one but the environment and standard output and
// error, so it can show a message box even when this process is wedged. Returns false when it
// could not be started. Fault-safe.
inline constexpr std::size_t kMaxRelayedText = 32768;
bool run_self_with_input(const char* argument, const char* text, std::size_t length);

// Makes, ahead of any fault, what run_self_with_input needs to start "<executable> <argument>"
// (on Windows the executable's path and the command line; nothing on POSIX systems). Called
// once at start-up; run_self_with_input then uses it and allocates nothing.
void prepare_self_relay(const char* argument);

// Fills `out` with up to `capacity` return addresses of the calling thread's stack, innermost
// first (the first is inside this call's caller chain, none skipped). Returns how many.
int capture_return_addresses(void** out, int capacity);

// Blocks the calling thread until the process ends (another thread is reporting a crash).
[[noreturn]] void wait_for_process_end();

// Reads up to `size` bytes from standard input: the count, 0 at its end, -1 on an error.
long read_standard_input(char* buffer, std::size_t size);

}  // namespace platform
