// lumora-kordan: the dashboard, the screensaver (/s), its preview (/p <window>) and its settings
// box (/c) in one executable.
#include <cstdio>
#include <string_view>

#include "app/entry.h"
#include "app/launch_mode.h"
#include "hash/kordanx.h"
#include "version/build_version.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::puts(build_version::version_line("lumora-kordan").c_str());
    return 0;
  }
  return run_lumora_kordan(command_line_text(argc, argv), kordanx_selftest);
}
