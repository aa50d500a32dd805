#pragma once
// Crash reports: a crash of the miner must not vanish silently. An exception nobody caught, or
// a call of std::terminate, and a hardware fault (invalid memory access, illegal instruction,
// arithmetic fault) on any thread each end the process with a report: first on standard error,
// then in a message box captioned "Lumora KORDAN -- Crash" that the user can copy from. The
// process then dies abnormally (abort, or the fault's own signal), never recovers or restarts.
//
// The box is shown by a fresh process of the same executable, started with
// kShowCrashReportArgument and given the report on its standard input: the crashed process may
// hold a lock (of the allocator, of stdio, of the window system) that showing a box in it would
// wait for forever.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::string_view kCrashCaption = "Lumora KORDAN -- Crash";

// The command line that makes the executable show a crash report read from its standard input
// (and do nothing else). Not for people; the crash handlers pass it.
inline constexpr char kShowCrashReportArgument[] = "--show-crash-report";

// Installs the terminate handler, then the fault reporter. The entry point's first action.
void install_crash_diagnostics();

// The terminate handler: reports the active exception (if any) and the calling thread's return
// addresses, then aborts.
[[noreturn]] void crash_diagnostic_terminate_handler();

// The fault reporter: reports the fault's code (the signal number) and address. Runs inside
// the signal handler, so only async-signal-safe calls.
void crash_diagnostic_fault_reporter(std::uint32_t code, std::uintptr_t address);

// At most this many return addresses go into a terminate report.
inline constexpr int kMaxBacktraceFrames = 32;

// The terminate report for the active exception `active` (null when none) and the captured
// return addresses, innermost first:
//   "Lumora KORDAN GUI miner crashed.\n\n"
//   "Exception: <what()>\n\n" | "Exception: (non-std::exception)\n\n" | the no-exception line
//   "Backtrace (send these addresses if reporting this):\n"
//   "  <16 hex digits>\n" per address
std::string terminate_report_text(std::exception_ptr active, std::span<void* const> return_addresses);

// The fault report, cut to fit the buffer (768 bytes in the handler):
//   "Lumora KORDAN GUI miner crashed (unhandled exception).\n\nException code: 0x%08lX\n"
//   "Address: <16 hex digits>\n\nSend this to the developer if reporting this."
// Returns the length written, without a terminator. Async-signal-safe.
std::size_t format_fault_report(std::span<char> out, std::uint32_t code, std::uintptr_t address);

// Writes `value` as 16 lower-case hexadecimal digits with leading zeros into out[0..16).
// Async-signal-safe.
void format_address(std::uintptr_t value, char (&out)[16]);

// What the executable does when started with kShowCrashReportArgument: reads the report from
// standard input and shows it in the crash box (nothing on standard error: the crashed process
// has written it there already). A crash of this process itself is reported on standard error
// only. Returns 0.
int show_crash_report_from_input();
