/*
 * Checks the owner and mode bits of a file that holds a secret and returns the complaint as text,
 * or an empty string when there is none.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "cli/secret_file.h"

std::string secret_file_problem(const std::string& what, const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0)
    return what + " " + path + " cannot be checked: " + std::generic_category().message(errno);
  if (info.st_uid != ::geteuid())
    return what + " " + path + " belongs to another user (uid " + std::to_string(info.st_uid) +
           "); use a file of your own";
  // Mode 0640 leaves 040 after this mask and goes on to the complaint.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return "";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return what + " " + path + " must be readable by no one else (mode " + mode + "); chmod 600 " +
         path;
}
