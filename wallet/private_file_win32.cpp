// New private files on Windows. The same promises as on POSIX systems (never replace, never
// half-written), with the Win32 calls that keep them: CREATE_NEW for the temporary file,
// FlushFileBuffers, and MoveFileEx without MOVEFILE_REPLACE_EXISTING, which fails on a taken
// name. Owner-only access comes from the folder: the user's profile, where wallets live, is
// readable by its owner (and administrators) only, and new files inherit that.
//
// The content is written as a text file is on Windows: every line feed as carriage return plus
// line feed. Readers accept both line ends.
#include <windows.h>

#include <openssl/rand.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "wallet/keys.h"
#include "wallet/private_file.h"

namespace {

[[noreturn]] void fail(DWORD error, const char* step) {
  throw std::system_error(static_cast<int>(error), std::system_category(), step);
}

std::string random_suffix() {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) fail(ERROR_GEN_FAILURE, "random temporary name");
  return to_hex(bytes, sizeof bytes);
}

std::string with_crlf_line_ends(std::string_view content) {
  std::string text;
  text.reserve(content.size() + content.size() / 16);
  for (char c : content) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

struct Handle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  explicit Handle(HANDLE h) : handle(h) {}
  ~Handle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  bool close_checked() {
    const bool closed = CloseHandle(handle) != 0;
    handle = INVALID_HANDLE_VALUE;
    return closed;
  }
};

// Removes the temporary file unless dismissed, whatever path we leave by.
struct TemporaryName {
  std::string path;
  bool armed = false;
  ~TemporaryName() {
    if (armed) DeleteFileA(path.c_str());
  }
};

enum class Existing { keep, replace };

bool write_private_file(const std::string& directory, const std::string& file_name,
                        std::string_view content, Existing existing) {
  const std::string text = with_crlf_line_ends(content);
  const std::string final_path = directory + "\\" + file_name;

  // A leading dot keeps the temporary file out of wallet listings.
  TemporaryName temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary.path = directory + "\\." + file_name + ".tmp-" + random_suffix();
    created = CreateFileA(temporary.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    if (created == INVALID_HANDLE_VALUE && (error != ERROR_FILE_EXISTS || attempt == 8))
      fail(error, "create temporary file");
  }
  temporary.armed = true;
  Handle file(created);
  std::string_view rest = text;
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteFile(file.handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr))
      fail(GetLastError(), "write");
    rest.remove_prefix(written);
  }
  if (!FlushFileBuffers(file.handle)) fail(GetLastError(), "flush");
  if (!file.close_checked()) fail(GetLastError(), "close");

  const DWORD move_flags =
      MOVEFILE_WRITE_THROUGH | (existing == Existing::replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExA(temporary.path.c_str(), final_path.c_str(), move_flags)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    fail(error, "rename");
  }
  temporary.armed = false;
  return true;
}

// Removes every temporary file of `file_name` in `directory`: only call with its lock held.
// Best effort: what cannot be removed stays for the next writer.
void remove_temporary_files(const std::string& directory, const std::string& file_name) {
  WIN32_FIND_DATAA found;
  const std::string pattern = directory + "\\." + file_name + ".tmp-*";
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // Only files: a folder or a link of that name is not something we left.
    const DWORD not_a_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((found.dwFileAttributes & not_a_file) == 0 &&
        temporary_file_name_of(found.cFileName, file_name))
      DeleteFileA((directory + "\\" + found.cFileName).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// Locks the lock file at `path`: its handle, or INVALID_HANDLE_VALUE when it was not free.
HANDLE try_lock(const std::string& path) {
  Handle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr));
  if (file.handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Another program is opening it in a way that shares less: not free yet.
    if (error == ERROR_SHARING_VIOLATION) return INVALID_HANDLE_VALUE;
    fail(error, "open lock file");
  }
  OVERLAPPED whole_file{};
  if (!LockFileEx(file.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                  MAXDWORD, &whole_file)) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return INVALID_HANDLE_VALUE;
    fail(error, "lock");
  }
  const HANDLE held = file.handle;
  file.handle = INVALID_HANDLE_VALUE;
  return held;
}

}  // namespace

ChangeLock::ChangeLock(const std::string& directory, const std::string& file_name,
                       std::chrono::milliseconds wait)
    : lock_path(directory + "\\" + change_lock_name(file_name)) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause{2};
  HANDLE held;
  while ((held = try_lock(lock_path)) == INVALID_HANDLE_VALUE) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy), "lock");
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds{50});
  }
  lock_file = reinterpret_cast<std::intptr_t>(held);
  remove_temporary_files(directory, file_name);
}

// The lock file stays: removing it while another program waits on it would let a third one lock
// a new file of the same name beside the second.
ChangeLock::~ChangeLock() {
  const HANDLE held = reinterpret_cast<HANDLE>(lock_file);
  OVERLAPPED whole_file{};
  UnlockFileEx(held, 0, MAXDWORD, MAXDWORD, &whole_file);
  CloseHandle(held);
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
  return CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool name_taken(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

FolderExposure folder_exposure(const std::string& folder, unsigned& mode) {
  mode = 0;
  if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) return FolderExposure::absent;
  return FolderExposure::private_to_owner;
}
