// self_test_gate_probe <command line>: a test-only program that runs lumora-kordan's entry with
// a self-test that fails, to show that no mode runs after a failed self-test.
#include "app/entry.h"
#include "app/launch_mode.h"

int main(int argc, char** argv) {
  return run_lumora_kordan(command_line_text(argc, argv), [] { return std::int32_t{0}; });
}
