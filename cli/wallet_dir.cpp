#include "cli/wallet_dir.h"

#include <cstdio>
#include <stdexcept>

#include "wallet/private_file.h"

std::string wallet_dir(const Args& args) {
  return args.option("dir").value_or(default_wallet_dir());
}

namespace {

std::string octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

}  // namespace

void check_wallet_folder(const std::string& dir) {
  unsigned mode = 0;
  switch (folder_exposure(dir, mode)) {
    case FolderExposure::changeable_by_others:
      throw std::runtime_error("the wallet folder " + dir +
                               " can be changed by other users (it is not yours alone, mode " +
                               octal(mode) +
                               "), so a wallet file there could be swapped for theirs. Use a "
                               "folder of your own, or make this one private: chmod 700 " +
                               dir);
    case FolderExposure::readable_by_others:
      std::fprintf(stderr,
                   "WARNING: other users can read the wallet folder %s (mode %s); its keys are "
                   "only as safe as their passwords. chmod 700 %s makes it private.\n",
                   dir.c_str(), octal(mode).c_str(), dir.c_str());
      return;
    case FolderExposure::absent:
    case FolderExposure::private_to_owner:
      return;
  }
}

std::string existing_wallet_path(const std::string& dir, const std::string& name) {
  // Before the password is asked: typing one for a wallet that is not there is wasted effort.
  const std::string path = wallet_file_path(dir, name);
  if (!name_taken(path)) {
    throw std::runtime_error("Wallet '" + name + "' not found at " + path +
                             ". Create one with: kordan-cli wallet create " + name);
  }
  return path;
}
