// lumora-kordan: the dashboard, the screensaver (/s), its preview (/p <window>) and its settings
// box (/c) in one executable.
#include <cstdio>
#include <string_view>

#include "app/entry.h"
#include "app/launch_mode.h"
#include "hash/kordanx.h"
#include "version/build_version.h"

namespace {

// The slash switches are matched in parse_launch_mode and the two text options in main, so a
// change to either needs one here as well.
const char* const kUsage =
    "usage: lumora-kordan [/s | /p WINDOW | /c | --version | --help]\n"
    "\n"
    "The desktop miner, wallet and screensaver for KRDN.\n"
    "\n"
    "  (no argument)   the dashboard: wallets, mining, sending and receiving, the screensaver\n"
    "  /s              the screensaver, full screen, until a key or the mouse moves\n"
    "  /p WINDOW       the screensaver's preview inside the X window WINDOW\n"
    "  /c              the screensaver's settings box\n"
    "  --version       the version and the commit this program was built from\n"
    "  --help          this text\n"
    "\n"
    "Wallets live in $HOME/.kordanchain. KORDAN_NODES=URL[,URL...] names the nodes the dashboard\n"
    "offers; KORDAN_EXTRA_CA_FILE=PEM adds trusted roots for a private test network, with a\n"
    "warning. kordan-cli is the same miner and wallet without a window.\n"
    "\n"
    "In the dashboard F3 shows or hides the frame rate over the waterfall. KORDAN_SHOW_FPS=1\n"
    "shows it from the start and also prints it to standard output once a second.\n";

}  // namespace

// Answers the two text options itself and returns 0 before run_lumora_kordan is reached; other
// command lines are handed on to it.
int main(int argc, char** argv) {
  // argc counts the program name, so 2 means exactly one argument; "--help" followed by another
  // argument is not caught here.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::puts(build_version::version_line("lumora-kordan").c_str());
    return 0;
  }
  // Joining turns the arguments "/p" and "123" into "/p 123", the single text that
  // parse_launch_mode expects.
  return run_lumora_kordan(command_line_text(argc, argv), kordanx_selftest);
}
