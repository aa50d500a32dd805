// The password of a new wallet: asked twice on the terminal, held to the create screen's rules.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "cli/args.h"

// New wallets need a password of at least this many bytes.
inline constexpr std::size_t kMinimumPasswordBytes = 8;

// Why `password`, typed again as `confirmation`, cannot protect a new wallet, or "" when it can:
// "Passwords don't match." or "Use a password with at least 8 characters." (lengths in bytes).
std::string new_password_problem(std::string_view password, std::string_view confirmation);

// The password for a new wallet from where cli/password.h takes passwords; on the terminal it is
// asked a second time to catch a typing mistake. Throws std::runtime_error with
// new_password_problem's text, and what wallet_password throws.
std::string read_new_password(const Args& args, const std::string& prompt);

// Where `wallet passwd` takes the new password when a script gives it: --new-password-file FILE,
// else this variable; else it is typed twice on the terminal.
inline constexpr const char* kNewPasswordVariable = "KORDAN_NEW_WALLET_PASSWORD";

// The new password of a wallet whose password changes, from those sources, held to the same
// rules as read_new_password.
std::string read_changed_password(const Args& args, const std::string& prompt);
