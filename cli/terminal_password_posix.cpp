// Secrets typed on a POSIX terminal: /dev/tty with echo off, put back also on Ctrl-C.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <string>

#include "cli/password.h"
#include "wallet/key_encryption.h"

namespace {

// The terminal's settings while echo is off, so that a signal at the prompt can put them back.
int g_tty = -1;
termios g_saved_tty{};

extern "C" void restore_tty_and_reraise(int signal_number) {
  if (g_tty >= 0) tcsetattr(g_tty, TCSAFLUSH, &g_saved_tty);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string read_secret_from_terminal(const std::string& prompt, const std::string& what,
                                      const std::string& instead) {
  int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0)
    throw std::invalid_argument("no terminal to ask for the " + what + ": use " + instead);
  termios saved{};
  bool echo_off = tcgetattr(tty, &saved) == 0;
  if (echo_off) {
    g_tty = tty;
    g_saved_tty = saved;
    std::signal(SIGINT, restore_tty_and_reraise);
    std::signal(SIGTERM, restore_tty_and_reraise);
    std::signal(SIGHUP, restore_tty_and_reraise);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  write_all(tty, prompt);

  // One byte more than a secret line may have, so that a longer line is noticed.
  char line[kMaxPasswordBytes + 1];
  std::size_t length = 0;
  char c = 0;
  while (::read(tty, &c, 1) == 1 && c != '\n') {
    if (length < sizeof line) line[length] = c;
    ++length;
  }
  c = 0;

  if (echo_off) {
    tcsetattr(tty, TCSAFLUSH, &saved);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    g_tty = -1;
  }
  ::close(tty);
  return secret_from_line(line, std::min(length, sizeof line), sizeof line, what);
}
