// lumora-kordan.exe: the dashboard, the screensaver (/s), its preview (/p <window>) and its
// settings box (/c) in one Windows GUI executable.
#include <windows.h>

#include <cstdio>
#include <string_view>

#include "app/entry.h"
#include "hash/kordanx.h"
#include "version/build_version.h"

// The command line arrives without the program name; an absent one counts as empty.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  // A GUI program has no console of its own: the line goes to the standard output it was given
  // (a pipe or file), and the title bar of the dashboard shows the same.
  if (command_line != nullptr && std::string_view(command_line) == "--version") {
    std::puts(build_version::version_line("lumora-kordan").c_str());
    return 0;
  }
  return run_lumora_kordan(command_line != nullptr ? command_line : "", kordanx_selftest);
}
