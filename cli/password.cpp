#include "cli/password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <stdexcept>

namespace {

// Longest line taken from the terminal; wallet files refuse longer passwords anyway.
constexpr std::size_t kMaxTerminalLineBytes = 4096;

const char* const kNoTerminalHint =
    "there is no terminal to ask for the password on: use --password-file FILE or set "
    "KORDAN_WALLET_PASSWORD";

// The terminal state to put back when a signal ends the program while echo is off. Only
// touched by the reading thread and, in a signal, by the handler below.
int g_terminal = -1;
termios g_saved_terminal;

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

extern "C" void restore_terminal_and_reraise(int signal_number) {
  if (g_terminal >= 0) ::tcsetattr(g_terminal, TCSAFLUSH, &g_saved_terminal);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One line from `fd` without its line break; false at end of input before any byte.
bool read_line(int fd, std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;
    any = true;
    if (c == '\n') return true;
    if (line.size() >= kMaxTerminalLineBytes)
      throw std::runtime_error("the password is too long");
    line.push_back(c);
  }
}

}  // namespace

std::string new_password_problem(std::string_view password, std::string_view confirmation) {
  if (password != confirmation) return "Passwords don't match.";
  if (password.size() < kMinimumPasswordBytes)
    return "Use a password with at least " + std::to_string(kMinimumPasswordBytes) + " characters.";
  return "";
}

std::string password_from_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    throw std::invalid_argument("can't read the password file " + path + ": " + std::strerror(errno));
  std::string content;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) content.append(buffer, n);
  const int error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (error != 0)
    throw std::invalid_argument("can't read the password file " + path + ": " + std::strerror(error));
  if (content.ends_with("\r\n")) {
    content.resize(content.size() - 2);
  } else if (content.ends_with('\n')) {
    content.pop_back();
  }
  return content;
}

std::string ask_terminal_password(const std::string& prompt) {
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) throw std::invalid_argument(kNoTerminalHint);
  termios saved;
  if (::tcgetattr(terminal, &saved) != 0) {
    ::close(terminal);
    throw std::invalid_argument(kNoTerminalHint);
  }

  struct sigaction restoring {}, previous[std::size(kRestoringSignals)];
  restoring.sa_handler = restore_terminal_and_reraise;
  sigemptyset(&restoring.sa_mask);
  g_saved_terminal = saved;
  g_terminal = terminal;
  for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
    ::sigaction(kRestoringSignals[i], &restoring, &previous[i]);

  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  quiet.c_lflag |= ICANON;
  ::tcsetattr(terminal, TCSAFLUSH, &quiet);
  write_all(terminal, prompt);

  std::string line;
  bool got_line = false;
  std::string failure;
  try {
    got_line = read_line(terminal, line);
  } catch (const std::exception& error) {
    failure = error.what();
  }

  ::tcsetattr(terminal, TCSAFLUSH, &saved);
  write_all(terminal, "\n");  // the Enter the user typed was not echoed
  for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
    ::sigaction(kRestoringSignals[i], &previous[i], nullptr);
  g_terminal = -1;
  ::close(terminal);

  if (!failure.empty()) throw std::runtime_error(failure);
  if (!got_line) throw std::runtime_error("no password was typed");
  return line;
}

std::string read_password(const Args& args, const std::string& prompt) {
  if (auto file = args.option(kPasswordFileOption)) return password_from_file(*file);
  if (const char* value = std::getenv(kPasswordVariable)) return value;
  return ask_terminal_password(prompt);
}

std::string read_new_password(const Args& args, const std::string& prompt) {
  const bool typed = !args.option(kPasswordFileOption) && std::getenv(kPasswordVariable) == nullptr;
  const std::string password = read_password(args, prompt);
  const std::string confirmation =
      typed ? ask_terminal_password("Type the same password again: ") : password;
  if (std::string problem = new_password_problem(password, confirmation); !problem.empty())
    throw std::runtime_error(problem);
  return password;
}
