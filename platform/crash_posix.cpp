#include <execinfo.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/crash.h"

extern char** environ;

namespace platform {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// Large enough for the reporter's buffers and the fork/exec of the report box, and for the
// handler to run after the thread's own stack overflowed.
constexpr std::size_t kFaultStackSize = 256 * 1024;

FaultReporter installed_reporter = nullptr;
std::atomic<bool> fault_being_reported{false};

void on_fault_signal(int signal_number, siginfo_t* info, void*) {
  // Only the first fault is reported; a second thread faulting meanwhile waits here until the
  // first one's report is answered and the process dies.
  if (fault_being_reported.exchange(true)) {
    for (;;) pause();
  }
  if (installed_reporter != nullptr) {
    installed_reporter(static_cast<std::uint32_t>(signal_number),
                       reinterpret_cast<std::uintptr_t>(info->si_addr));
  }
  // Die of the same signal: with the default action back, the signal raised here is delivered
  // as soon as the handler returns (a returning hardware fault would also fault again), and the
  // exit status shows the crash.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void install_fault_reporter(FaultReporter reporter) {
  installed_reporter = reporter;

  // Allocated once and kept for the life of the process.
  static void* const fault_stack = std::malloc(kFaultStackSize);
  if (fault_stack != nullptr) {
    stack_t stack{};
    stack.ss_sp = fault_stack;
    stack.ss_size = kFaultStackSize;
    sigaltstack(&stack, nullptr);
  }

  struct sigaction action {};
  action.sa_sigaction = on_fault_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kFaultSignals) sigaction(signal_number, &action, nullptr);
}

void write_to_standard_error(const char* text, std::size_t length) {
  while (length > 0) {
    ssize_t written = write(STDERR_FILENO, text, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

bool run_self_with_input(const char* argument, const char* text, std::size_t length) {
  if (length > kMaxRelayedText) length = kMaxRelayedText;

  // The whole text goes into the pipe before the child exists: a pipe holds 64 KiB, so this
  // never blocks, and no write can meet a reader that has already gone (SIGPIPE would kill
  // this process with the wrong signal).
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
  const char* rest = text;
  std::size_t left = length;
  while (left > 0) {
    ssize_t written = write(pipe_ends[1], rest, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      break;
    }
    rest += written;
    left -= static_cast<std::size_t>(written);
  }
  close(pipe_ends[1]);

  // _Fork, unlike fork, runs no atfork handlers and takes no lock, so it is safe in a fault
  // handler; the child only rearranges descriptors and replaces itself.
  pid_t child = _Fork();
  if (child < 0) {
    close(pipe_ends[0]);
    return false;
  }
  if (child == 0) {
    dup2(pipe_ends[0], STDIN_FILENO);  // dup2 clears close-on-exec on the copy
    // A fault handler runs with its signal blocked, and the mask survives exec.
    sigset_t nothing_blocked;
    sigemptyset(&nothing_blocked);
    sigprocmask(SIG_SETMASK, &nothing_blocked, nullptr);
    char self[] = "/proc/self/exe";
    char* const arguments[] = {self, const_cast<char*>(argument), nullptr};
    execve(self, arguments, environ);
    _exit(127);
  }
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

// "/proc/self/exe" and the argument as given need no preparation.
void prepare_self_relay(const char*) {}

int capture_return_addresses(void** out, int capacity) {
  const int count = backtrace(out, capacity);
  return count > 0 ? count : 0;
}

void wait_for_process_end() {
  for (;;) pause();
}

long read_standard_input(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? -1 : static_cast<long>(got);
  }
}

}  // namespace platform
