// lumora-kordan.exe: the dashboard, the screensaver (/s), its preview (/p <window>) and its
// settings box (/c) in one Windows GUI executable.
#include <windows.h>

#include "app/entry.h"
#include "hash/kordanx.h"

// The command line arrives without the program name; an absent one counts as empty.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  return run_lumora_kordan(command_line != nullptr ? command_line : "", kordanx_selftest);
}
