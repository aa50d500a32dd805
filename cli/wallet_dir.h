// Where kordan-cli keeps wallets unless told otherwise.
#pragma once
#include <string>

// HOME, else USERPROFILE, else ".", followed by "/.kordanchain". A variable that is set but
// empty counts as unset: it would put the wallets at the root of the file system.
std::string default_wallet_dir();
