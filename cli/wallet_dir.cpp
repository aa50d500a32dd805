#include "cli/wallet_dir.h"

std::string wallet_dir(const Args& args) {
  return args.option("dir").value_or(default_wallet_dir());
}
