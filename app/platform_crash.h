#pragma once
// What crash reporting needs from the system: catching hardware faults, and getting a report
// out of a process that can no longer be trusted. Everything marked async-signal-safe may run
// inside a fault handler while another thread holds a lock of the allocator or of stdio.
#include <cstddef>
#include <cstdint>

namespace platform {

// Called once, on the faulting thread, for the first fatal fault of the process: an invalid
// memory access (SIGSEGV, SIGBUS), an illegal instruction (SIGILL) or an arithmetic fault
// (SIGFPE). `code` is the signal number, `address` the faulting address the system reports
// (the memory address for an invalid access, the instruction for the others). It runs on a
// stack of its own on the main thread and must use async-signal-safe calls only. When it
// returns, the process dies of the original signal, so its exit status says it crashed.
using FaultReporter = void (*)(std::uint32_t code, std::uintptr_t address);

// Installs the handler for the four fault signals for the whole process, with an alternate
// stack for the calling thread (so a stack overflow there is reported too). Faults on other
// threads are reported on their own stacks.
void install_fault_reporter(FaultReporter reporter);

// Writes the bytes to standard error. Async-signal-safe.
void write_to_standard_error(const char* text, std::size_t length);

// Starts this program's executable again as "<executable> <argument>" with `text` (at most
// kMaxRelayedText bytes of it) on its standard input and waits until that process has ended.
// The new process shares nothing with this one but the environment and standard output and
// error, so it can show a message box even when this process is wedged. Returns false when it
// could not be started. Async-signal-safe.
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
