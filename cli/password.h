// Wallet passwords for kordan-cli. A password never comes from the command line itself, where
// other users could read it in the process list; it comes, in this order of preference, from
//   --password-file FILE     the file's bytes, less one final line break ("\n" or "\r\n");
//   KORDAN_WALLET_PASSWORD   the variable's value, when set;
//   the terminal             asked on /dev/tty without echo.
#pragma once
#include <string>
#include <string_view>

#include "cli/args.h"

inline constexpr const char* kPasswordFileOption = "password-file";
inline constexpr const char* kPasswordVariable = "KORDAN_WALLET_PASSWORD";

// New wallets need a password of at least this many bytes.
inline constexpr std::size_t kMinimumPasswordBytes = 8;

// The password that unlocks a wallet; `prompt` is shown when it is asked on the terminal.
// Throws std::invalid_argument when the password file cannot be read or there is no terminal
// to ask on.
std::string read_password(const Args& args, const std::string& prompt);

// The password for a new wallet. On the terminal it is asked twice. Throws
// std::runtime_error("Passwords don't match.") or ("Use a password with at least 8
// characters.") as the create screen does, and what read_password throws.
std::string read_new_password(const Args& args, const std::string& prompt);

// Why `password` (typed twice as `password` and `confirmation`) cannot protect a new wallet, or
// "" when it can. Lengths are counted in bytes.
std::string new_password_problem(std::string_view password, std::string_view confirmation);

// The contents of a password file, less one final "\n" or "\r\n". Throws std::invalid_argument.
std::string password_from_file(const std::string& path);

// Reads one line from the terminal with echo off; echo comes back even when the program is
// interrupted meanwhile. Throws std::invalid_argument when there is no terminal.
std::string ask_terminal_password(const std::string& prompt);
