// entry_crash_probe [command line]: a test-only program that runs lumora-kordan's entry with a
// self-test that crashes, the case the self-test gate exists for. Each run of the self-test adds
// a line to the file KORDAN_PROBE_LOG names; after a few runs it stops crashing, so that a chain
// of report copies, each crashing in turn, ends instead of filling the machine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/entry.h"
#include "app/launch_mode.h"

namespace {

volatile std::uintptr_t unmapped = 0x10;

std::int32_t crashing_self_test() {
  const char* log = std::getenv("KORDAN_PROBE_LOG");
  if (log == nullptr) return 0;
  int runs = 0;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) ++runs;
  }
  std::ofstream(log, std::ios::app) << "self-test\n";
  if (runs >= 3) return 0;
  *reinterpret_cast<volatile int*>(unmapped) = 1;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  return run_lumora_kordan(command_line_text(argc, argv), crashing_self_test);
}
