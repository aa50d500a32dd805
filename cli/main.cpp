// kordan-cli: the miner's engine without a window.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_help.h"
#include "cli/commands.h"
#include "net/printable_text.h"
#include "version/build_version.h"

namespace {

// The wallet folder as a user of this system writes it (wallet/wallet_names.h).
#ifdef _WIN32
#define KORDAN_DEFAULT_WALLET_DIR "%USERPROFILE%\\.kordanchain"
#else
// A macro and not a constant, because kUsage joins it with the string literals around it at
// compile time. The variable in it is only shown to the user; nothing here expands it.
#define KORDAN_DEFAULT_WALLET_DIR "$HOME/.kordanchain"
#endif

// command_help cuts this text by its layout, so spacing matters. An entry starts with exactly two
// blanks, its further lines with at least three, and the notes follow the last blank line. A blank
// line added inside the notes would drop everything above it from the help of each single command.
const char* kUsage =
    "usage: kordan-cli <command> [options]\n"
    "\n"
    "  selftest                              known-answer test of KordanX (exit 0 when it passes)\n"
    "  bench [--threads N] [--seconds S] [--compare]\n"
    "                                        build one ROM, then hash payload-sized texts on N "
    "threads;\n"
    "                                        --compare runs the portable path and the fast path "
    "side by\n"
    "                                        side (S seconds each) and prints their ratio\n"
    "  mine --wallet NAME --nodes URL[,URL...] [--dir DIR] [--threads N] [--password-file FILE]\n"
    "                                        mine with the wallet until Ctrl-C; the password comes "
    "from\n"
    "                                        FILE, KORDAN_WALLET_PASSWORD or the terminal;\n"
    "      [--http ADDR:PORT] [--http-token FILE] [--http-tls-cert PEM --http-tls-key PEM]\n"
    "                                        serve GET /summary and GET /metrics (read-only) on\n"
    "                                        ADDR:PORT; an address other machines reach needs\n"
    "                                        --http-token FILE (requests then need the bearer "
    "token)\n"
    "                                        --when-idle MIN mines only while the desktop (X "
    "display)\n"
    "                                        has had no input for MIN minutes\n"
    "      [--pause-on-battery] [--proxy URL|none]\n"
    "                                        --pause-on-battery pauses mining while this machine "
    "runs\n"
    "                                        on battery and resumes it on mains power\n"
    "\n"
    "  wallet create NAME [--dir DIR]        make a new wallet (asks for its password twice)\n"
    "  wallet list [--dir DIR]               names of the wallets in DIR\n"
    "  wallet address NAME [--dir DIR]       unlock a wallet and print its address\n"
    "  wallet passwd NAME [--dir DIR] [--new-password-file FILE]\n"
    "                                        change a wallet's password (the new one from FILE,\n"
    "                                        KORDAN_NEW_WALLET_PASSWORD or typed twice)\n"
    "  wallet phrase NAME [--dir DIR]        unlock a wallet and print its 24-word recovery "
    "phrase,\n"
    "                                        the key itself: write it on paper, show it to no one\n"
    "  wallet restore NAME [--dir DIR] [--phrase-file FILE]\n"
    "                                        a new wallet from a recovery phrase (typed unseen, "
    "or\n"
    "                                        from FILE, yours alone); its password as for create\n"
    "  wallet import NAME [--dir DIR] [--key-file FILE]\n"
    "                                        the same from the 64-digit private key that the\n"
    "                                        dashboard's \"Reveal private key\" shows\n"
    "  contact add NAME ADDRESS | list | remove NAME [--dir DIR]\n"
    "                                        the address book kept beside the wallets; send --to\n"
    "                                        and the dashboard's To box take its names\n"
    "  balance --wallet NAME --node URL [--dir DIR] [--proxy URL|none]\n"
    "                                        balance, spendable balance and blocks mined\n"
    "  history --wallet NAME --node URL [--dir DIR] [--csv] [--proxy URL|none]\n"
    "                                        the wallet's recent transactions; --csv writes them\n"
    "                                        as CSV (UTC times, full addresses)\n"
    "  send --wallet NAME --node URL --to ADDRESS|WALLET|CONTACT --amount KRDN [--yes] [--dir "
    "DIR]\n"
    "       [--proxy URL|none]\n"
    "                                        send KRDN (plus a 0.01 fee) to an address or to a "
    "local\n"
    "                                        wallet, asking first unless --yes, and wait until a "
    "block\n"
    "                                        carries it (up to 120 s)\n"
    "\n"
    "Wallets live in DIR, by default " KORDAN_DEFAULT_WALLET_DIR
    ". Passwords are asked on the terminal\n"
    "without echo; scripts give --password-file FILE or set KORDAN_WALLET_PASSWORD. URL is a\n"
    "node's https:// address. KORDAN_EXTRA_CA_FILE=PEM adds trusted roots for a private test\n"
    "network, with a warning. --proxy socks5h://HOST:PORT (names resolved by the proxy, as Tor\n"
    "needs) or http://HOST:PORT reaches the nodes through a proxy, TLS still checked end to end;\n"
    "without it https_proxy or all_proxy (and no_proxy) apply, and --proxy none ignores them.\n"
    "kordan-cli --version prints the version and the commit it was built from; kordan-cli COMMAND\n"
    "--help prints the help of one command.\n"
    "Exit status: 0 done, 1 the action failed, 2 bad arguments or a refused phrase, key or\n"
    "name.\n";

// One row of the command table. The function gets the parsed arguments that follow the command
// name, and its return value becomes the exit status.
struct Command {
  // Must be spelled as in the entries of kUsage: command_help finds them by this name, and with no
  // match --help would print nothing.
  const char* name;
  int (*run)(const Args&);
  // Handed to parse_args together with the arguments. The names in the table, without their
  // dashes, are options the usage shows without a value, such as --csv; --seconds S is therefore
  // not among them.
  std::vector<std::string> flags;
};

// A new command needs a row here, a declaration in cli/commands.h and an entry in kUsage. The
// names differ, so the order of the rows does not matter.
const Command kCommands[] = {
    {"selftest", cmd_selftest, {}},
    {"bench", cmd_bench, {"compare"}},
    {"mine", cmd_mine, {"pause-on-battery"}},
    {"wallet", cmd_wallet, {}},
    {"balance", cmd_balance, {}},
    {"history", cmd_history, {"csv"}},
    {"send", cmd_send, {"yes"}},
    {"contact", cmd_contact, {}},
};

}  // namespace

// Picks the command by the first argument and is the one place where its exceptions become a
// message on stderr and an exit status.
int main(int argc, char** argv) {
  // The count is tested first: without arguments argv[1] is a null pointer, from which no
  // std::string may be built.
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h" ||
      std::string(argv[1]) == "help") {
    // Help that was asked for is a success and goes to stdout. A missing command is an error, so
    // the same text goes to stderr with status 2, and a script reading stdout gets nothing.
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::string name = argv[1];
  if (name == "--version") {
    std::puts(build_version::version_line("kordan-cli").c_str());
    return 0;
  }
  for (const auto& command : kCommands) {
    if (name != command.name) continue;
    try {
      // Parsing happens inside the try, so a malformed option is reported by the same handlers as
      // a failure of the command itself. With nothing after the command name, both pointers are
      // equal and the list is empty.
      Args args = parse_args(std::vector<std::string>(argv + 2, argv + argc), command.flags);
      // Version and help are answered before the command runs, so "send --help" never gets as far
      // as a transfer. When both are given, the version wins.
      if (args.version) {
        std::puts(build_version::version_line("kordan-cli").c_str());
        return 0;
      }
      if (args.help) {
        // Prints every entry that starts with this name: "wallet" gives all seven wallet entries
        // followed by the common notes.
        std::fputs(command_help(kUsage, name).c_str(), stdout);
        return 0;
      }
      return command.run(args);
    } catch (const RefusedInput& e) {
      std::fprintf(stderr, "kordan-cli %s: %s\n", name.c_str(), printable_text(e.what()).c_str());
      return 2;
    } catch (const std::invalid_argument& e) {
      std::fprintf(stderr, "kordan-cli %s: %s\n(kordan-cli --help shows every command)\n",
                   name.c_str(), printable_text(e.what()).c_str());
      return 2;
    } catch (const std::exception& e) {
      // Errors can quote what a node sent.
      std::fprintf(stderr, "kordan-cli %s: %s\n", name.c_str(), printable_text(e.what()).c_str());
      return 1;
    }
  }
  // Reached only when no row matched, since a matching row returns from inside the loop on success
  // and in each handler.
  std::fprintf(stderr, "kordan-cli: unknown command \"%s\"\n\n%s", name.c_str(), kUsage);
  return 2;
}
