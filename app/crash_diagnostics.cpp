#include "app/crash_diagnostics.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "platform/crash.h"
#include "platform/system.h"

namespace {

constexpr std::size_t kFaultReportSize = 768;

// A terminate report already under way (another thread failing meanwhile only waits for the
// process to end).
std::atomic<bool> terminate_being_reported{false};

// False in the process that shows a report: if showing it crashed, starting yet another
// process to show that crash could go on forever.
std::atomic<bool> reports_go_to_a_box{true};

// One report box per process: a second crash while the first is reported (a fault inside the
// terminate handler, say) goes to standard error only.
std::atomic<bool> report_relayed{false};

// Appends text to out at *used, cutting at the end of out. Async-signal-safe.
void append(std::span<char> out, std::size_t& used, std::string_view text) {
  std::size_t room = out.size() - used;
  std::size_t n = std::min(room, text.size());
  std::memcpy(out.data() + used, text.data(), n);
  used += n;
}

void show_report(std::string_view report) {
  platform::write_to_standard_error(report.data(), report.size());
  if (!report.empty() && report.back() != '\n') platform::write_to_standard_error("\n", 1);
  if (reports_go_to_a_box.load() && !report_relayed.exchange(true)) {
    platform::run_self_with_input(kShowCrashReportArgument, report.data(), report.size());
  }
}

}  // namespace

void format_address(std::uintptr_t value, char (&out)[16]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 15; i >= 0; --i) {
    out[i] = kDigits[value & 0xF];
    value >>= 4;
  }
}

std::size_t format_fault_report(std::span<char> out, std::uint32_t code, std::uintptr_t address) {
  static constexpr char kUpperDigits[] = "0123456789ABCDEF";
  char code_digits[8];
  for (int i = 7; i >= 0; --i) {
    code_digits[i] = kUpperDigits[code & 0xF];
    code >>= 4;
  }
  char address_digits[16];
  format_address(address, address_digits);

  std::size_t used = 0;
  append(out, used, "Lumora KORDAN GUI miner crashed (unhandled exception).\n\nException code: 0x");
  append(out, used, std::string_view(code_digits, sizeof code_digits));
  append(out, used, "\nAddress: ");
  append(out, used, std::string_view(address_digits, sizeof address_digits));
  append(out, used, "\n\nSend this to the developer if reporting this.");
  return used;
}

std::string terminate_report_text(std::exception_ptr active,
                                  std::span<void* const> return_addresses) {
  std::string text = "Lumora KORDAN GUI miner crashed.\n\n";
  if (active) {
    try {
      std::rethrow_exception(active);
    } catch (const std::exception& e) {
      text += "Exception: ";
      text += e.what();
      text += "\n\n";
    } catch (...) {
      text += "Exception: (non-std::exception)\n\n";
    }
  } else {
    // std::terminate called with no exception in flight: a joinable std::thread destroyed, a
    // noexcept function left by a rethrow of nothing, or a direct call.
    text += "Exception: (none; the program ended itself through std::terminate)\n\n";
  }
  text += "Backtrace (send these addresses if reporting this):\n";
  for (void* address : return_addresses) {
    char digits[16];
    format_address(reinterpret_cast<std::uintptr_t>(address), digits);
    text += "  ";
    text.append(digits, sizeof digits);
    text += "\n";
  }
  return text;
}

void crash_diagnostic_terminate_handler() {
  if (terminate_being_reported.exchange(true)) {
    platform::wait_for_process_end();
  }
  void* frames[kMaxBacktraceFrames];
  const int count = platform::capture_return_addresses(frames, kMaxBacktraceFrames);
  std::string report =
      terminate_report_text(std::current_exception(), std::span<void* const>(frames, count));
  show_report(report);
  std::abort();
}

void crash_diagnostic_fault_reporter(std::uint32_t code, std::uintptr_t address) {
  char report[kFaultReportSize];
  std::size_t length = format_fault_report(report, code, address);
  show_report(std::string_view(report, length));
}

void install_crash_diagnostics() {
  // Whatever relaying a report needs is made now: a crashed process may not allocate.
  platform::prepare_self_relay(kShowCrashReportArgument);
  std::set_terminate(crash_diagnostic_terminate_handler);
  platform::install_fault_reporter(crash_diagnostic_fault_reporter);
  // The stack capture may load its unwinder on first use; do that now rather than inside a crash.
  void* warm_up[1];
  platform::capture_return_addresses(warm_up, 1);
}

int show_crash_report_from_input() {
  reports_go_to_a_box = false;
  std::string report;
  char chunk[4096];
  while (report.size() < platform::kMaxRelayedText) {
    const long got = platform::read_standard_input(chunk, sizeof chunk);
    if (got <= 0) break;
    report.append(chunk, static_cast<std::size_t>(got));
  }
  if (report.size() > platform::kMaxRelayedText) report.resize(platform::kMaxRelayedText);
  platform::try_show_message_box(kCrashCaption, report, platform::MessageIcon::error);
  return 0;
}
