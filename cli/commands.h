// The commands of kordan-cli. Each returns the process exit code and reports problems on stderr.
#pragma once
#include "cli/args.h"

int cmd_selftest(const Args& args);
int cmd_bench(const Args& args);
