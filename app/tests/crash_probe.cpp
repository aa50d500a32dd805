// crash_probe <way>: a test-only program that installs the crash diagnostics the way
// lumora-kordan does and then crashes in the way asked. Started with kShowCrashReportArgument it
// shows the report on its standard input, as the product does for its own crashes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "app/crash_diagnostics.h"

namespace {

// An address nothing is mapped at, hidden from the optimiser.
volatile std::uintptr_t unmapped_base = 0x10;

void write_to_unmapped(std::uintptr_t offset) {
  *reinterpret_cast<volatile int*>(unmapped_base + offset) = 1;
}

// Both operands unknown to the compiler, so a real division instruction runs (and under
// UndefinedBehaviorSanitizer the hardware, not the sanitizer, meets it).
__attribute__((no_sanitize("undefined"))) int divide_by_zero() {
  volatile int dividend = 1000;
  volatile int zero = 0;
  return dividend / zero;
}

// The depth limit is never reached before the stack is used up.
[[gnu::noinline]] int overflow_the_stack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == -1) return 0;
  return overflow_the_stack(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == kShowCrashReportArgument) {
    return show_crash_report_from_input();
  }
  install_crash_diagnostics();
  const std::string_view way = argc == 2 ? argv[1] : "";

  if (way == "runtime-error-in-thread") {
    std::thread([] { throw std::runtime_error("probe: the node list is empty"); }).join();
  } else if (way == "int-in-thread") {
    std::thread([] { throw 42; }).join();
  } else if (way == "terminate-without-exception") {
    std::thread idle([] {});
    // Leaving scope with the thread still joinable calls std::terminate with no exception.
  } else if (way == "bad-pointer") {
    write_to_unmapped(0);
  } else if (way == "bad-pointer-in-thread") {
    std::thread([] { write_to_unmapped(0x18); }).join();
  } else if (way == "bad-pointer-holding-stderr-lock") {
    // A handler that printed through stdio would wait for this lock forever.
#ifdef _WIN32
    _lock_file(stderr);
#else
    flockfile(stderr);
#endif
    write_to_unmapped(0);
  } else if (way == "divide-by-zero") {
    return divide_by_zero();
  } else if (way == "stack-overflow") {
    return overflow_the_stack(0);
  } else {
    std::fprintf(stderr, "crash_probe: unknown way '%s'\n", argv[1] ? argv[1] : "");
    return 2;
  }
  return 0;
}
