// Secrets typed on a Windows console: CONIN$ with echo off, put back afterwards.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "cli/password.h"
#include "wallet/key_encryption.h"

std::string read_secret_from_terminal(const std::string& prompt, const std::string& what,
                                      const std::string& instead) {
  HANDLE input =
      CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE output =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD saved = 0;
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(input, &saved)) {
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    throw std::invalid_argument("no console to ask for the " + what + ": use " + instead);
  }
  SetConsoleMode(input, (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                            ENABLE_PROCESSED_INPUT);
  DWORD written = 0;
  WriteConsoleA(output, prompt.data(), static_cast<DWORD>(prompt.size()), &written, nullptr);

  // One byte more than a secret line may have, so that a longer line is noticed; a growing text
  // would leave copies of the secret behind in freed memory.
  char line[kMaxPasswordBytes + 1];
  std::size_t length = 0;
  char c = 0;
  DWORD got = 0;
  while (ReadConsoleA(input, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
    if (length < sizeof line) line[length] = c;
    ++length;
  }
  c = 0;

  SetConsoleMode(input, saved);
  WriteConsoleA(output, "\r\n", 2, &written, nullptr);
  CloseHandle(input);
  CloseHandle(output);
  return secret_from_line(line, length < sizeof line ? length : sizeof line, sizeof line, what);
}
