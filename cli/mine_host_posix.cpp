// Stop requests and the isolated self-test on POSIX systems: SIGINT and SIGTERM blocked in every
// thread (the engine's threads inherit the mask) and taken by the main thread; fork for the test.
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/mine_host.h"
#include "hash/kordanx.h"

namespace {

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void hold_stop_requests() {
  const sigset_t set = stop_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool wait_for_stop_request(int milliseconds) {
  const sigset_t set = stop_signals();
  timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  const int signal_number = sigtimedwait(&set, nullptr, &wait);
  return signal_number == SIGINT || signal_number == SIGTERM;
}

bool selftest_passes_isolated() {
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) return kordanx_selftest() == 1;  // no child to be had: test here instead
  if (child == 0) ::_exit(kordanx_selftest() == 1 ? 0 : 1);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
