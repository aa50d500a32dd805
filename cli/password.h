// Wallet passwords for kordan-cli. Never from a plain command-line argument, which every user of
// the machine can read in the process list; instead, first match wins:
//   --password-file FILE              the file's first line (for scripts)
//   KORDAN_WALLET_PASSWORD            the environment variable (for scripts)
//   the terminal                      asked for on /dev/tty with echo off
#pragma once
#include <string>

#include "cli/args.h"

inline constexpr const char* kPasswordVariable = "KORDAN_WALLET_PASSWORD";

// Throws std::invalid_argument when --password was given (with where to put it instead) or no
// source is available (no file, no variable, no terminal), std::runtime_error when the file
// cannot be read.
std::string wallet_password(const Args& args, const std::string& prompt);

// The first line of `path`, without its line end ("\n" or "\r\n"). Throws std::runtime_error.
std::string read_password_file(const std::string& path);

// Writes `prompt` to the terminal and reads one line with echo off; echo comes back afterwards,
// also when the user presses Ctrl-C at the prompt. Throws std::invalid_argument when the process
// has no terminal.
std::string read_password_from_terminal(const std::string& prompt);
