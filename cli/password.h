// Wallet passwords for kordan-cli. Never from a plain command-line argument, which every user of
// the machine can read in the process list; instead, first match wins:
//   --password-file FILE              the file's first line (for scripts)
//   KORDAN_WALLET_PASSWORD            the environment variable (for scripts)
//   the terminal                      asked for on /dev/tty with echo off
#pragma once
#include <cstddef>
#include <string>

#include "cli/args.h"

inline constexpr const char* kPasswordVariable = "KORDAN_WALLET_PASSWORD";

// Throws std::invalid_argument when --password was given (with where to put it instead) or no
// source is available (no file, no variable, no terminal), std::runtime_error when the file
// cannot be read.
std::string wallet_password(const Args& args, const std::string& prompt);

// The first line of `path`, without its line end ("\n" or "\r\n"). Throws std::runtime_error
// when the file cannot be read, std::invalid_argument when it is not this user's alone
// (secret_file_problem, cli/secret_file.h: another owner, or others may read or change it).
std::string read_password_file(const std::string& path);

// Writes `prompt` to the terminal and reads one line with echo off; echo comes back afterwards,
// also when the user presses Ctrl-C at the prompt. The line is gathered in a fixed buffer (a
// growing text would leave copies of the secret behind in freed memory) that is wiped
// afterwards. `what` names the secret ("wallet password", "recovery phrase"). Throws
// std::invalid_argument "no terminal to ask for the <what>: use <instead>" when the process has
// no terminal, and what secret_from_line throws for a line that is too long.
std::string read_secret_from_terminal(const std::string& prompt, const std::string& what,
                                      const std::string& instead);

// read_secret_from_terminal for a wallet password: the hint names --password-file FILE and
// kPasswordVariable.
std::string read_password_from_terminal(const std::string& prompt);

// The whole content of the secret file at `path`, named `what` in messages ("the password
// file"). Throws std::runtime_error when the file cannot be read or is not a small regular file,
// std::invalid_argument when it is not this user's alone (secret_file_problem,
// cli/secret_file.h).
std::string read_secret_file(const std::string& what, const std::string& path);

// Overwrites the text's bytes in a way the compiler cannot leave out.
void wipe(std::string& secret);

// Wipes the text when the scope ends, however it ends.
struct WipedAtExit {
  std::string& secret;
  ~WipedAtExit() { wipe(secret); }
};

// Takes a line ending ("\n", "\r\n") off the first `length` bytes of `line`, checks them against
// kMaxPasswordBytes and makes the password of them; wipes `line` in every case.
std::string password_from_line(char* line, std::size_t length, std::size_t capacity);

// password_from_line for the secret `what`; a line longer than kMaxPasswordBytes throws
// std::runtime_error "Use a password of at most 1024 bytes." for a "wallet password", "The <what>
// is longer than 1024 bytes." for anything else.
std::string secret_from_line(char* line, std::size_t length, std::size_t capacity,
                             const std::string& what);
