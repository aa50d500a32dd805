// The commands of kordan-cli. Each returns the process exit code and reports problems on stderr.
// A command may also throw: std::invalid_argument for bad arguments (exit status 2, with a hint
// to the help), RefusedInput for input it refuses (exit status 2), any other standard exception
// when its action fails (exit status 1).
#pragma once
#include <stdexcept>

#include "cli/args.h"

// What the user typed or named was refused (a recovery phrase that does not read, a wallet name
// that is taken): exit status 2, the message alone.
struct RefusedInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int cmd_selftest(const Args& args);
int cmd_bench(const Args& args);
int cmd_mine(const Args& args);
int cmd_wallet(const Args& args);
int cmd_balance(const Args& args);
int cmd_history(const Args& args);
int cmd_send(const Args& args);
int cmd_contact(const Args& args);
