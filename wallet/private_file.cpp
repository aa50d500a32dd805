#include "wallet/private_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "wallet/keys.h"

namespace {

constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;

[[noreturn]] void fail(int error, const char* step) {
  throw std::system_error(error, std::generic_category(), step);
}

struct FileDescriptor {
  int fd = -1;
  explicit FileDescriptor(int fd) : fd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now and reports the error: on some file systems a failed write shows only here.
  int close_checked() {
    const int result = ::close(fd);
    fd = -1;
    return result;
  }
};

// Removes the temporary file unless dismissed, whatever path we leave by.
struct TemporaryName {
  int directory_fd;
  std::string name;
  bool armed = false;
  ~TemporaryName() {
    if (armed) ::unlinkat(directory_fd, name.c_str(), 0);
  }
};

void write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno, "write");
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string random_suffix() {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) fail(EIO, "random temporary name");
  return to_hex(bytes, sizeof bytes);
}

// Gives `from` the name `to` unless `to` exists. Returns 0 or an errno value.
int rename_without_replacing(int directory_fd, const std::string& from, const std::string& to) {
  if (::renameat2(directory_fd, from.c_str(), directory_fd, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: a hard link fails just the same on an existing name.
  if (::linkat(directory_fd, from.c_str(), directory_fd, to.c_str(), 0) != 0) return errno;
  ::unlinkat(directory_fd, from.c_str(), 0);
  return 0;
}

enum class Existing { keep, replace };

bool write_private_file(const std::string& directory, const std::string& file_name,
                        std::string_view content, Existing existing) {
  FileDescriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) fail(errno, "open folder");

  // A leading dot keeps the temporary file out of wallet listings.
  TemporaryName temporary{folder.fd, {}};
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary.name = "." + file_name + ".tmp-" + random_suffix();
    fd = ::openat(folder.fd, temporary.name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerReadWrite);
    if (fd < 0 && (errno != EEXIST || attempt == 8)) fail(errno, "create temporary file");
  }
  temporary.armed = true;
  FileDescriptor file(fd);
  // The umask may have taken bits away; the mode is exactly owner read and write.
  if (::fchmod(file.fd, kOwnerReadWrite) != 0) fail(errno, "chmod");
  write_all(file.fd, content);
  if (::fsync(file.fd) != 0) fail(errno, "fsync");
  if (file.close_checked() != 0) fail(errno, "close");

  if (existing == Existing::replace) {
    if (::renameat(folder.fd, temporary.name.c_str(), folder.fd, file_name.c_str()) != 0)
      fail(errno, "rename");
  } else if (const int error = rename_without_replacing(folder.fd, temporary.name, file_name)) {
    if (error == EEXIST) return false;
    fail(error, "rename");
  }
  temporary.armed = false;

  // Make the new name itself durable. Some file systems cannot sync a folder (EINVAL); the file
  // is whole there all the same.
  if (::fsync(folder.fd) != 0 && errno != EINVAL) {
    const int error = errno;
    // A new file whose name may not survive a crash is not acknowledged; a replaced one keeps
    // either content, whole, so it stays.
    if (existing == Existing::keep) ::unlinkat(folder.fd, file_name.c_str(), 0);
    fail(error, "fsync folder");
  }
  return true;
}

// Removes every temporary file of `file_name` in `directory`: only call with its lock held.
// Best effort: what cannot be removed stays for the next writer.
void remove_temporary_files(const std::string& directory, const std::string& file_name) {
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> closed(listing, ::closedir);
  const int folder = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (!temporary_file_name_of(entry->d_name, file_name)) continue;
    struct stat info;
    // Only files: a folder or a link of that name is not something we left.
    if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      ::unlinkat(folder, entry->d_name, 0);
  }
}

// Locks the lock file at `path`: the descriptor, or -1 when it was not free.
int try_lock(const std::string& path) {
  FileDescriptor file(
      ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kOwnerReadWrite));
  if (file.fd < 0) fail(errno, "open lock file");
  while (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return -1;
    if (errno != EINTR) fail(errno, "lock");
  }
  // The holder before us may have removed the name as it let go (the lock file goes with its
  // last holder): a lock on a file that no longer has the name excludes no one.
  struct stat held, named;
  if (::fstat(file.fd, &held) != 0) fail(errno, "lock");
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
      named.st_ino != held.st_ino)
    return -1;
  const int fd = file.fd;
  file.fd = -1;
  return fd;
}

}  // namespace

ChangeLock::ChangeLock(const std::string& directory, const std::string& file_name,
                       std::chrono::milliseconds wait)
    : lock_path(directory + "/" + change_lock_name(file_name)) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause{2};
  while ((lock_file = try_lock(lock_path)) < 0) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy), "lock");
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds{50});
  }
  remove_temporary_files(directory, file_name);
}

ChangeLock::~ChangeLock() {
  // The name goes first, while we hold the lock, so that no one else can be holding it.
  ::unlink(lock_path.c_str());
  ::close(static_cast<int>(lock_file));
}

bool write_new_private_file(const std::string& directory, const std::string& file_name,
                            std::string_view content) {
  return write_private_file(directory, file_name, content, Existing::keep);
}

void replace_private_file(const std::string& directory, const std::string& file_name,
                          std::string_view content) {
  write_private_file(directory, file_name, content, Existing::replace);
}

bool make_private_folder(const std::string& folder) {
  return ::mkdir(folder.c_str(), S_IRWXU) == 0 || errno == EEXIST;
}

bool name_taken(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;  // a dangling link counts: its name is taken
}

FolderExposure folder_exposure(const std::string& folder, unsigned& mode) {
  struct stat info;
  mode = 0;
  if (::stat(folder.c_str(), &info) != 0) return FolderExposure::absent;
  mode = info.st_mode & 07777;
  // Whoever can write the folder can swap a wallet file for their own.
  if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return FolderExposure::changeable_by_others;
  if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) return FolderExposure::readable_by_others;
  return FolderExposure::private_to_owner;
}
