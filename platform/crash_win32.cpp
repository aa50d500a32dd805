// Crash reporting on Windows: the process-wide unhandled structured-exception filter, and the
// report box shown by a fresh process of the same executable.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/crash.h"

namespace platform {
namespace {

FaultReporter installed_reporter = nullptr;
std::atomic<bool> fault_being_reported{false};

// Made by prepare_self_relay: the fault path must not allocate in the crashed process.
char relay_executable[MAX_PATH] = {};
char relay_command_line[MAX_PATH + 64] = {};

// The top-level filter for structured exceptions nobody handled (access violations and the
// like, on any thread): report the code and address, then let the system end the process
// without its own error dialog.
LONG WINAPI crash_diagnostic_seh_filter(EXCEPTION_POINTERS* exception) {
  if (fault_being_reported.exchange(true)) wait_for_process_end();
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (installed_reporter != nullptr) {
    installed_reporter(static_cast<std::uint32_t>(record->ExceptionCode),
                       reinterpret_cast<std::uintptr_t>(record->ExceptionAddress));
  }
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void install_fault_reporter(FaultReporter reporter) {
  installed_reporter = reporter;
  SetUnhandledExceptionFilter(crash_diagnostic_seh_filter);
}

void write_to_standard_error(const char* text, std::size_t length) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(error, text, static_cast<DWORD>(length), &written, nullptr) || written == 0)
      return;
    text += written;
    length -= written;
  }
}

void prepare_self_relay(const char* argument) {
  const DWORD self_length = GetModuleFileNameA(nullptr, relay_executable, MAX_PATH);
  if (self_length == 0 || self_length == MAX_PATH ||
      std::snprintf(relay_command_line, sizeof relay_command_line, "\"%s\" %s", relay_executable,
                    argument) >= static_cast<int>(sizeof relay_command_line)) {
    relay_executable[0] = relay_command_line[0] = '\0';
  }
}

// Starts the command line prepare_self_relay made (`argument` is the one given there).
bool run_self_with_input(const char* /*argument*/, const char* text, std::size_t length) {
  if (length > kMaxRelayedText) length = kMaxRelayedText;
  if (relay_executable[0] == '\0') return false;

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  // Room for the whole text, so it goes in before the child exists and never blocks.
  if (!CreatePipe(&read_end, &write_end, &inheritable, static_cast<DWORD>(kMaxRelayedText + 4096)))
    return false;
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  DWORD written = 0;
  WriteFile(write_end, text, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(write_end);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = read_end;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcessA may write into the command line: it is ours, writable, and made beforehand.
  const bool started = CreateProcessA(relay_executable, relay_command_line, nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &startup, &process);
  CloseHandle(read_end);
  if (!started) return false;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

int capture_return_addresses(void** out, int capacity) {
  return CaptureStackBackTrace(0, static_cast<DWORD>(capacity), out, nullptr);
}

void wait_for_process_end() {
  for (;;) Sleep(INFINITE);
}

long read_standard_input(char* buffer, std::size_t size) {
  DWORD got = 0;
  if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, static_cast<DWORD>(size), &got, nullptr))
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  return static_cast<long>(got);
}

}  // namespace platform
