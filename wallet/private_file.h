#pragma once
// Storing a new file that must never replace another and must never be seen half-written.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

// Stores `content` as the new file `file_name` in `directory`, readable and writable by its owner
// only (mode 0600) from its first byte. The bytes go to a hidden temporary file in the same
// folder, are synced to disk and only then take the final name, in one step that fails when the
// name is taken: an existing entry (file, folder, even a dangling link) is never replaced, even
// when it appears while we write.
//
// Returns true when the file is in place and synced, false when `file_name` already existed
// (nothing was written). Throws std::system_error (with the errno of the failed step) on any
// other failure; then no file of ours is left behind.
bool write_new_private_file(const std::string& directory, const std::string& file_name,
                            std::string_view content);

// Stores `content` as `file_name` in `directory` like write_new_private_file, but an existing file
// of that name is replaced in the one final step: whenever the process or the machine stops, the
// name holds either the old content or the new, whole. Throws std::system_error on failure; the
// old file is then untouched.
void replace_private_file(const std::string& directory, const std::string& file_name,
                          std::string_view content);

// How long a change waits for another program's change of the same file before it gives up.
inline constexpr std::chrono::milliseconds kChangeLockWait{30'000};

// The right to change `file_name` in `directory`, shared by every program that changes it (the
// dashboard, kordan-cli, the miner's service), held from construction to destruction: an
// exclusive lock on the hidden lock file beside it (change_lock_name; flock on POSIX systems,
// LockFileEx on Windows). Take it before reading a file you will replace and keep it until
// replace_private_file has renamed the new content over it: a change that another program makes
// meanwhile then waits instead of being lost, and what was read is still what is stored.
//
// Waits up to `wait` for another holder, then throws std::system_error with
// std::errc::device_or_resource_busy (change_failure_reason words it); other failures (a folder
// that is missing or not ours to write) throw std::system_error with the system's error.
// Once held, it removes the temporary files that a killed writer of `file_name` left behind
// (temporary_file_name_of): every writer of a shared file holds its lock while its temporary
// file exists, so any found then belongs to no one. On POSIX systems the lock file goes when the
// lock is released; on Windows it stays, hidden.
struct ChangeLock {
  ChangeLock(const std::string& directory, const std::string& file_name,
             std::chrono::milliseconds wait = kChangeLockWait);
  ~ChangeLock();
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

  std::string lock_path;
  std::intptr_t lock_file = -1;  // the held lock file's descriptor (POSIX) or handle (Windows)
};

// Why a change failed, for the user: "another program is changing it; try again" when the lock
// was not free in time, else the system's reason.
std::string change_failure_reason(const std::system_error& error);

// ".<file_name>.lock": the lock file of ChangeLock.
std::string change_lock_name(std::string_view file_name);

// Whether `entry` is a temporary file name that write_new_private_file or replace_private_file
// use for `file_name`: ".<file_name>.tmp-" and 16 lower-case hexadecimal digits.
bool temporary_file_name_of(std::string_view entry, std::string_view file_name);

// Creates the folder for private files, readable only by its owner (on Windows, the user's
// profile folder's own access rules apply). True when it was created or already exists.
bool make_private_folder(const std::string& folder);

// Whether anything (file, folder, even a dangling link) has this name now.
bool name_taken(const std::string& path);

// Who besides the owner can reach a folder of private files.
enum class FolderExposure {
  absent,                // nothing there yet: make_private_folder makes it owner-only
  private_to_owner,      // the owner's alone
  readable_by_others,    // others may list and read it
  changeable_by_others,  // another user owns it, or others may add, remove or replace files
};

// How exposed `folder` is, with its permission bits in `mode` (0 where the system has none).
// On Windows wallets live in the user's profile, whose access rules keep others out: always
// private_to_owner there.
FolderExposure folder_exposure(const std::string& folder, unsigned& mode);
