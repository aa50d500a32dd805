/*
 * Turns the requested folder into the absolute path that will really be used. A missing folder is
 * created, a folder that is empty or already in use by the devnet is returned as it is, and a
 * folder with other content leads to a subfolder inside it.
 */
#include "devnet/state_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const char* const kSubfolder = "kordan-devnet";

// Creates `path` and its missing parents with mode 0700; leaves existing ones alone.
void create_owner_only(const fs::path& path) {
  if (fs::exists(path)) return;
  // Parents come first: with only /a present, /a/b/c makes /a/b and then /a/b/c. The root is its
  // own parent, which ends the recursion.
  if (path.has_parent_path() && path.parent_path() != path) create_owner_only(path.parent_path());
  // EEXIST is accepted because the folder can appear after the check above, for instance through
  // another process, or through the recursion when the path ends in a slash.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create the state folder " + path.string() + ": " +
                             std::strerror(errno));
  }
}

bool holds_devnet_files(const fs::path& folder) {
  return fs::exists(folder / "chain.json") || fs::exists(folder / "ca.pem");
}

}  // namespace

std::string prepare_state_folder(const std::string& requested) {
  fs::path folder = fs::absolute(requested);
  std::error_code error;
  if (!fs::exists(folder, error)) {
    create_owner_only(folder);
    return folder.string();
  }
  if (!fs::is_directory(folder, error))
    throw std::runtime_error("the state folder " + folder.string() + " is not a folder");
  // is_empty answers false when the folder cannot be listed, so that case goes on to the
  // subfolder.
  if (holds_devnet_files(folder) || fs::is_empty(folder, error)) return folder.string();
  fs::path own = folder / kSubfolder;
  if (fs::exists(own, error) && !fs::is_directory(own, error)) {
    throw std::runtime_error(folder.string() + " holds other files and " + own.string() +
                             " is not a folder; give --state a folder of the devnet's own");
  }
  create_owner_only(own);
  return own.string();
}
