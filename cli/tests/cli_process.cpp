/*
 * Runs the command-line program as a child process and gathers what it writes on background
 * threads. The constructor prepares the arguments and environment, forks, and starts one reader
 * per output stream. Readers append under the mutex, and out() and err() copy the text under the
 * same lock, so wait_for can poll while the child still writes. An exit_code of -2 means the child
 * has not been reaped; wait_exit and the destructor both rely on it.
 */
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O1 (the sanitizer presets) reports std::regex's internal std::function as "may be
// used uninitialized": a known false positive inside libstdc++'s <regex>. Silenced for this file,
// before any header brings <functional> in.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "cli/tests/cli_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <stdexcept>

namespace {

// The lock covers only the append, not the blocking read, so out() and err() stay available while
// the child is silent.
void read_into(int fd, std::mutex& mutex, std::string& text) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // end of output (EIO on a terminal whose child has gone)
    std::lock_guard<std::mutex> lock(mutex);
    text.append(buffer, static_cast<size_t>(n));
  }
}

// Everything the child needs is prepared before the fork: between fork and exec a child of a
// threaded process may only make async-signal-safe calls.
struct ExecPlan {
  std::string program = KORDAN_CLI_PROGRAM;
  std::vector<std::string> arg_texts;
  std::vector<std::string> env_texts;
  std::vector<char*> argv;
  std::vector<char*> envp;

  ExecPlan(const std::vector<std::string>& args,
           const std::map<std::string, std::string>& environment) {
    arg_texts.push_back(program);
    arg_texts.insert(arg_texts.end(), args.begin(), args.end());
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      // An inherited entry is dropped whenever its name is in `environment`, so a replaced
      // variable does not appear twice and one with an empty value disappears.
      if (environment.count(name) == 0) env_texts.push_back(entry);
    }
    for (const auto& [name, value] : environment) {
      if (!value.empty()) env_texts.push_back(name + "=" + value);
    }
    // Pointers are taken only once both text vectors are complete: growing a vector moves its
    // strings and would leave these dangling.
    for (std::string& a : arg_texts) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  // execve returns only on failure; _exit then skips the exit handlers and stream buffers copied
  // from the parent.
  [[noreturn]] void exec() {
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
};

}  // namespace

CliProcess::CliProcess(std::vector<std::string> args,
                       std::map<std::string, std::string> environment, bool with_terminal) {
  ExecPlan plan(args, environment);
  if (with_terminal) {
    pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) plan.exec();
    readers.emplace_back([this] { read_into(terminal, mutex, out_text); });
    return;
  }
  int out_pipe[2], err_pipe[2];
  // Close-on-exec drops the original pipe ends in the child, while the dup2 copies on 1 and 2
  // survive. A stray write end elsewhere would keep a reader from seeing the end.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();  // no controlling terminal: /dev/tty cannot be opened
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    int null_input = ::open("/dev/null", O_RDONLY);
    ::dup2(null_input, 0);
    plan.exec();
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  readers.emplace_back([this, fd = out_pipe[0]] {
    read_into(fd, mutex, out_text);
    ::close(fd);
  });
  // Each pipe has its own thread, so a child filling one cannot stall while the other is read.
  readers.emplace_back([this, fd = err_pipe[0]] {
    read_into(fd, mutex, err_text);
    ::close(fd);
  });
}

CliProcess::~CliProcess() {
  // Killing first spares the destructor the 60 second wait.
  if (exit_code == -2 && pid > 0) {
    ::kill(pid, SIGKILL);
    wait_exit();
  }
  // The timeout path of wait_exit returns without joining, and destroying a joinable thread would
  // end the test program.
  for (std::thread& reader : readers) {
    if (reader.joinable()) reader.join();
  }
  if (terminal >= 0) ::close(terminal);
}

bool CliProcess::wait_for(const std::regex& pattern, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (std::regex_search(out(), pattern)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A last look catches output that came during the final sleep.
  return std::regex_search(out(), pattern);
}

void CliProcess::type(const std::string& text) {
  if (::write(terminal, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("cannot type on the terminal");
  }
}

int CliProcess::signal_and_wait(int signal_number) {
  ::kill(pid, signal_number);
  return wait_exit();
}

int CliProcess::wait_exit() {
  if (exit_code != -2) return exit_code;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child runs, which lets the loop check its deadline.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      exit_code = -1;
      return exit_code;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The output is complete once the child has gone and the readers have drained it.
  for (std::thread& reader : readers) {
    if (reader.joinable()) reader.join();
  }
  return exit_code;
}

std::string CliProcess::out() const {
  std::lock_guard<std::mutex> lock(mutex);
  return out_text;
}

std::string CliProcess::err() const {
  std::lock_guard<std::mutex> lock(mutex);
  return err_text;
}

ProgramResult run_to_end(std::vector<std::string> args,
                         std::map<std::string, std::string> environment) {
  CliProcess process(std::move(args), std::move(environment));
  const int exit_code = process.wait_exit();
  return {exit_code, process.out(), process.err()};
}
