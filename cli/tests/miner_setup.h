// A wallet with a password file in a temporary folder, for runs of kordan-cli mine.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "wallet/wallet.h"

// Owns its folder and removes it at the end of its scope, so it must outlive the programs that use
// it and must not be copied: either copy's end would take the folder from the other.
struct MinerSetup {
  MinerSetup() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kordan-cli-mine-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    wallet = create_wallet(dir, "miner", "correct horse");
    password_file = dir + "/password";
    std::ofstream(password_file) << "correct horse\n";
    // Password files open to others are refused, whatever the umask left here.
    std::filesystem::permissions(
        password_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  ~MinerSetup() { std::filesystem::remove_all(dir); }

  std::vector<std::string> args(const std::string& node) const {
    return {"mine", "--wallet", "miner", "--dir", dir, "--nodes", node, "--threads", "2"};
  }

  std::string dir;
  std::string password_file;
  Wallet wallet;
};
