#include "wallet/backup_reminder.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "wallet/private_file.h"
#include "wallet/wallet_names.h"

namespace {

std::string marker_name(std::string_view name) {
  return ".wallet_" + std::string(name) + ".json.no-backup";
}

std::string marker_path(const std::string& directory, std::string_view name) {
  wallet_file_path(directory, name);  // refuses a name that cannot name a wallet
  return joined_path(directory, marker_name(name), kPathSeparator);
}

}  // namespace

void mark_backup_pending(const std::string& directory, std::string_view name) {
  const std::string path = marker_path(directory, name);
  try {
    if (name_taken(path)) return;
    write_new_private_file(directory, marker_name(name), "");
  } catch (const std::system_error& error) {
    throw std::runtime_error("couldn't remember that wallet '" + std::string(name) +
                             "' has no backup: " + error.code().message());
  }
}

bool backup_pending(const std::string& directory, std::string_view name) {
  try {
    return name_taken(marker_path(directory, name));
  } catch (const std::exception&) {
    return false;
  }
}

void clear_backup_pending(const std::string& directory, std::string_view name) {
  try {
    std::remove(marker_path(directory, name).c_str());
  } catch (const std::exception&) {
    // A name that names no wallet has no mark.
  }
}
