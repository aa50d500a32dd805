// Small files on Windows: CreateFile never waits on a pipe name the way a FIFO open does, but
// the handle must still be a file on disk (not a pipe or a console) and small.
#include <windows.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "net/small_file.h"

namespace {

struct FileHandle {
  HANDLE handle;
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

[[noreturn]] void fail(const std::string& path, DWORD error) {
  // Missing files compare equal to std::errc::no_such_file_or_directory on every system.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    throw std::system_error(ENOENT, std::generic_category(), path);
  throw std::system_error(static_cast<int>(error), std::system_category(), path);
}

}  // namespace

std::string read_small_file(const std::string& path, std::size_t max_bytes, LinkRule links) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (links == LinkRule::refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  FileHandle file{CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, flags, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) fail(path, GetLastError());
  if (GetFileType(file.handle) != FILE_TYPE_DISK)
    throw UnsuitableFileError(path, "is not a regular file");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.handle, &info)) fail(path, GetLastError());
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    throw UnsuitableFileError(path, "is not a regular file");
  const auto too_large = [&] {
    return UnsuitableFileError(path, "is larger than " + std::to_string(max_bytes) + " bytes");
  };
  const unsigned long long size =
      (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > max_bytes) throw too_large();

  std::string content;
  char chunk[16384];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.handle, chunk, sizeof chunk, &got, nullptr)) fail(path, GetLastError());
    if (got == 0) break;
    if (content.size() + got > max_bytes) throw too_large();
    content.append(chunk, got);
  }
  return content;
}
