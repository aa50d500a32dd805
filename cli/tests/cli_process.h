// kordan-cli run as a user runs it, for end-to-end tests: a child process whose output is
// collected as it comes, on pipes or on a pseudo-terminal.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

struct CliProcess {
  // Starts kordan-cli with `args`; `environment` entries are set (or, with an empty value,
  // removed) on top of this process's environment. Without a terminal the child runs in a
  // session of its own, so it has no controlling terminal; with one it runs on a fresh
  // pseudo-terminal (standard output and error both go there).
  CliProcess(std::vector<std::string> args, std::map<std::string, std::string> environment = {},
             bool with_terminal = false);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // True once `pattern` matches the output so far (stdout, or the terminal), false after `limit`.
  bool wait_for(const std::regex& pattern, std::chrono::milliseconds limit);
  // Types `text` on the terminal.
  void type(const std::string& text);
  // Sends `signal_number` and returns the exit code (-1 when ended by a signal or after 60 s).
  int signal_and_wait(int signal_number);
  int wait_exit();

  std::string out() const;
  std::string err() const;

  pid_t pid = -1;
  int terminal = -1;  // the pseudo-terminal's controller side, with_terminal only
  int exit_code = -2;

  mutable std::mutex mutex;
  std::string out_text;
  std::string err_text;
  std::vector<std::thread> readers;
};

// How a kordan-cli run without a terminal ended, and what it wrote.
struct ProgramResult {
  int exit_code = -1;
  std::string out, err;
};

// Runs kordan-cli with `args` without a terminal (standard input empty) until it ends.
ProgramResult run_to_end(std::vector<std::string> args,
                         std::map<std::string, std::string> environment = {});

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
