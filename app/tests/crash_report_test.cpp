// Crash reports: the texts themselves, and real crashes of a test-only program (crash_probe)
// that must print their report on standard error and then die abnormally.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O1 (the sanitizer presets) reports std::regex's internal std::function as "may be
// used uninitialized": a known false positive inside libstdc++'s <regex>. Silenced for this file,
// before any header brings <functional> in.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/crash_diagnostics.h"

#ifndef CRASH_PROBE_PATH
#error "CRASH_PROBE_PATH must name the crash_probe program"
#endif

namespace {

constexpr char kTerminateHead[] = "Lumora KORDAN GUI miner crashed.\n\n";
constexpr char kBacktraceHeader[] = "Backtrace (send these addresses if reporting this):\n";

// The expected fault report, without a final newline. The crash tests below append one, because
// the running program ends its output with it.
std::string fault_text(const char* code, const char* address) {
  return std::string(
             "Lumora KORDAN GUI miner crashed (unhandled exception).\n\nException code: 0x") +
         code + "\nAddress: " + address + "\n\nSend this to the developer if reporting this.";
}

// Short values are padded with zeros: code 11 becomes 0000000B. The strings are built from the
// returned length, so the test does not count on a terminating null in the buffer.
TEST(FaultReportText, CodeInEightUpperCaseDigitsAndAddressInSixteenLowerCase) {
  char buffer[768];
  std::size_t length = format_fault_report(buffer, 0xC0000005u, 0x7ffe12abcdefull);
  EXPECT_EQ(std::string(buffer, length), fault_text("C0000005", "00007ffe12abcdef"));
  length = format_fault_report(buffer, 11, 0);
  EXPECT_EQ(std::string(buffer, length), fault_text("0000000B", "0000000000000000"));
  length = format_fault_report(buffer, 0xFFFFFFFFu, UINTPTR_MAX);
  EXPECT_EQ(std::string(buffer, length), fault_text("FFFFFFFF", "ffffffffffffffff"));
}

TEST(FaultReportText, IsCutToTheBuffer) {
  const std::string full = fault_text("00000008", "0000000000401000");
  // One byte larger than the span passed below. The last '#' is a guard: it must survive, which
  // shows that neither text nor a terminator is written past the span.
  char small[40];
  std::memset(small, '#', sizeof small);
  ASSERT_EQ(format_fault_report(std::span<char>(small, 39), 8, 0x401000), 39u);
  EXPECT_EQ(std::string(small, 39), full.substr(0, 39));
  EXPECT_EQ(small[39], '#');
}

// An int and a std::string do not derive from std::exception, so both give the placeholder instead
// of a message. With no frames the report ends right after the backtrace header.
TEST(TerminateReportText, NamesTheExceptionAndListsEveryAddress) {
  void* frames[] = {reinterpret_cast<void*>(0x401234), reinterpret_cast<void*>(0x7f0000000abc)};
  EXPECT_EQ(terminate_report_text(std::make_exception_ptr(std::runtime_error("disk full")), frames),
            std::string(kTerminateHead) + "Exception: disk full\n\n" + kBacktraceHeader +
                "  0000000000401234\n  00007f0000000abc\n");
  EXPECT_EQ(terminate_report_text(std::make_exception_ptr(7), {}),
            std::string(kTerminateHead) + "Exception: (non-std::exception)\n\n" + kBacktraceHeader);
  EXPECT_EQ(terminate_report_text(std::make_exception_ptr(std::string("text")), {}),
            std::string(kTerminateHead) + "Exception: (non-std::exception)\n\n" + kBacktraceHeader);
}

TEST(TerminateReportText, WithoutAnExceptionStillHasTheHeadAndTheBacktrace) {
  void* frames[] = {reinterpret_cast<void*>(0x10)};
  const std::string text = terminate_report_text(nullptr, frames);
  // Searching backwards from position 0 can only match at the start, so this is a prefix check.
  EXPECT_EQ(text.rfind(kTerminateHead, 0), 0u);
  EXPECT_NE(text.find("\n\n" + std::string(kBacktraceHeader) + "  0000000000000010\n"),
            std::string::npos);
}

struct Outcome {
  // The raw value from waitpid, to be read through WIFSIGNALED and WTERMSIG, not compared
  // directly.
  int status = 0;
  std::string error_output;
};

// Runs `program` with `way` as its argument, no display (so no report box waits for an answer)
// and no core file.
Outcome run_program(const char* program, const char* way) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child == 0) {
    // Standard error becomes the pipe, then both original ends are closed. Descriptor 2 is then
    // the child's only hold on the write end, so the parent sees end of file once the child and
    // any process that inherited it are gone.
    dup2(pipe_ends[1], STDERR_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execl(program, program, way, static_cast<char*>(nullptr));
    // Reached only when execl fails. Leaving at once keeps the forked copy from carrying on with
    // the test run, and a normal exit fails the WIFSIGNALED checks.
    _exit(126);
  }
  // While the parent held its own write end open, read could not report end of file and the loop
  // would wait out the full minute.
  close(pipe_ends[1]);
  Outcome outcome;
  char chunk[4096];
  pollfd readable{pipe_ends[0], POLLIN, 0};
  // The probe may not end: give up after a minute rather than hang the test run.
  while (poll(&readable, 1, 60'000) > 0) {
    const ssize_t got = read(pipe_ends[0], chunk, sizeof chunk);
    if (got <= 0) break;
    outcome.error_output.append(chunk, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  kill(child, SIGKILL);  // no-op when it has ended
  // A child that was still hanging after the timeout shows up here as killed by SIGKILL, which is
  // none of the expected signals, so its test fails.
  waitpid(child, &outcome.status, 0);
  return outcome;
}

Outcome run_probe(const char* way) { return run_program(CRASH_PROBE_PATH, way); }

// The lines of a terminate report's backtrace, checked for form; returns their number.
int count_backtrace_lines(const std::string& output) {
  const std::size_t header = output.find(kBacktraceHeader);
  if (header == std::string::npos) return -1;
  const std::string lines = output.substr(header + std::strlen(kBacktraceHeader));
  const std::regex one_line("  [0-9a-f]{16}\n");
  int count = 0;
  // A line is 19 characters: two blanks, 16 digits and the newline, so 57 characters count as 3.
  // Any leftover text, such as a message after the list, fails the match and gives -1.
  for (std::size_t at = 0; at < lines.size(); at += 19) {
    const std::string line = lines.substr(at, 19);
    if (!std::regex_match(line, one_line) || line == "  0000000000000000\n") return -1;
    ++count;
  }
  return count;
}

struct TerminateCase {
  const char* way;
  // Includes the blank line that follows it, because the test joins it directly between the head
  // and the backtrace header.
  const char* exception_line;
};

// GoogleTest finds this by argument type and uses it to name the case in its messages, instead of
// dumping the bytes of the struct.
void PrintTo(const TerminateCase& c, std::ostream* out) { *out << c.way; }

class TerminateCrash : public testing::TestWithParam<TerminateCase> {};

TEST_P(TerminateCrash, ReportsOnStandardErrorAndAborts) {
  const Outcome outcome = run_probe(GetParam().way);
  ASSERT_TRUE(WIFSIGNALED(outcome.status)) << "status " << outcome.status << "\n"
                                           << outcome.error_output;
  EXPECT_EQ(WTERMSIG(outcome.status), SIGABRT);
  const std::string head =
      std::string(kTerminateHead) + GetParam().exception_line + kBacktraceHeader;
  ASSERT_EQ(outcome.error_output.substr(0, head.size()), head) << outcome.error_output;
  const int frames = count_backtrace_lines(outcome.error_output);
  // A missing header or a malformed line gives -1, so it fails here too.
  EXPECT_GE(frames, 3) << outcome.error_output;
  EXPECT_LE(frames, kMaxBacktraceFrames) << outcome.error_output;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminateCrash,
    testing::Values(
        TerminateCase{"runtime-error-in-thread", "Exception: probe: the node list is empty\n\n"},
        TerminateCase{"int-in-thread", "Exception: (non-std::exception)\n\n"},
        TerminateCase{"terminate-without-exception",
                      "Exception: (none; the program ended itself through std::terminate)\n\n"}));

struct FaultCase {
  const char* way;
  int signal;
  // The signal number as eight hexadecimal digits: SIGSEGV is 11, hence 0000000B, and SIGFPE is 8,
  // hence 00000008.
  const char* code;
  const char* address;  // null: any address but 0
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.way; }

class FaultCrash : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultCrash, ReportsOnStandardErrorAndDiesOfTheSignal) {
  const FaultCase& c = GetParam();
  const Outcome outcome = run_probe(c.way);
  ASSERT_TRUE(WIFSIGNALED(outcome.status)) << "status " << outcome.status << "\n"
                                           << outcome.error_output;
  EXPECT_EQ(WTERMSIG(outcome.status), c.signal);
  if (c.address != nullptr) {
    // Compares the whole output, so anything else printed to standard error, before or after the
    // report, fails the test.
    EXPECT_EQ(outcome.error_output, fault_text(c.code, c.address) + "\n");
  } else {
    // For addresses that vary with the build or the run. The lookahead (?!0{16}) turns down
    // sixteen zeros and lets every other address through.
    const std::regex report(
        "Lumora KORDAN GUI miner crashed \\(unhandled exception\\)\\.\n\nException code: 0x" +
        std::string(c.code) +
        "\nAddress: (?!0{16})[0-9a-f]{16}\n\nSend this to the developer if reporting this\\.\n");
    EXPECT_TRUE(std::regex_match(outcome.error_output, report)) << outcome.error_output;
  }
}

// The fixed addresses are the probe's base 0x10 plus its offset: offset 0 gives 0x10, and 0x18 in
// the thread case gives 0x28.
INSTANTIATE_TEST_SUITE_P(
    Ways, FaultCrash,
    testing::Values(FaultCase{"bad-pointer", SIGSEGV, "0000000B", "0000000000000010"},
                    FaultCase{"bad-pointer-in-thread", SIGSEGV, "0000000B", "0000000000000028"},
                    FaultCase{"bad-pointer-holding-stderr-lock", SIGSEGV, "0000000B",
                              "0000000000000010"},
                    FaultCase{"divide-by-zero", SIGFPE, "00000008", nullptr},
                    // Reported from the alternate stack: the thread's own one is used up.
                    FaultCase{"stack-overflow", SIGSEGV, "0000000B", nullptr}));

// The copy that shows a report must know what it is before anything else: if it ran the
// self-test first, a self-test that crashes would crash every copy, each starting the next.
TEST(CrashReportCopy, ShowsTheReportWithoutRunningTheSelfTest) {
  // A writable array, because mkstemp puts the real name in place of the X's. Only the empty file
  // is needed, so its descriptor is closed at once.
  char log[] = "/tmp/kordan_entry_probe_XXXXXX";
  const int fd = mkstemp(log);
  ASSERT_GE(fd, 0);
  close(fd);
  // Set in the test process itself, since the child inherits its environment through fork and
  // execl. It is unset again right after the run.
  setenv("KORDAN_PROBE_LOG", log, 1);
  const Outcome outcome = run_program(ENTRY_CRASH_PROBE_PATH, "");
  unsetenv("KORDAN_PROBE_LOG");
  std::ifstream in(log);
  int self_tests = 0;
  for (std::string line; std::getline(in, line);) ++self_tests;
  std::remove(log);

  // The one line comes from the process that crashed. A report copy that ran the self-test as well
  // would add a second line.
  EXPECT_EQ(self_tests, 1) << outcome.error_output;
  ASSERT_TRUE(WIFSIGNALED(outcome.status)) << outcome.status;
  EXPECT_EQ(WTERMSIG(outcome.status), SIGSEGV);
  EXPECT_EQ(outcome.error_output, fault_text("0000000B", "0000000000000010") + "\n");
}

}  // namespace
