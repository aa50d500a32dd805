#pragma once
// Storing a new file that must never replace another and must never be seen half-written.

#include <string>
#include <string_view>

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
