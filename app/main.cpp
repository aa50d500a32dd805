// lumora-kordan: the dashboard, the screensaver (/s), its preview (/p <window>) and its settings
// box (/c) in one executable.
#include "app/entry.h"
#include "app/launch_mode.h"
#include "hash/kordanx.h"

int main(int argc, char** argv) {
  return run_lumora_kordan(command_line_text(argc, argv), kordanx_selftest);
}
