/*
 * Checks that command_help cuts one command's part out of a whole usage text: a short heading, the
 * entries whose first word is exactly that command, the description lines under them, then a blank
 * line and the closing notes. Each table row pairs a command with the exact text expected, and an
 * empty text stands for a command that has no entry.
 */
#include "cli/command_help.h"

#include <gtest/gtest.h>

namespace {

// Shaped like kordan-cli's usage: entries with their descriptions beside and under them, one
// command with several entries, a command whose name begins another's, and the closing notes.
const char* kUsage =
    "usage: kordan-cli <command> [options]\n"
    "\n"
    "  selftest                      known-answer test\n"
    "  bench [--threads N]\n"
    "                                build one ROM\n"
    "                                --compare runs both paths\n"
    "\n"
    "  wallet create NAME            make a new wallet\n"
    "  wallet list                   names of the wallets\n"
    "  walletx --dir DIR             not part of wallet\n"
    "  send --to ADDRESS\n"
    "                                send KRDN\n"
    "\n"
    "Wallets live in DIR.\n"
    "Exit status: 0 done.\n";

TEST(CommandHelp, TakesTheCommandsEntriesAndTheNotes) {
  struct Case {
    const char* command;
    const char* help;  // empty: no help
  } cases[] = {
      {"selftest",
       "usage:\n  selftest                      known-answer test\n\nWallets live in DIR.\nExit "
       "status: 0 done.\n"},
      {"bench",
       "usage:\n  bench [--threads N]\n                                build one ROM\n         "
       "                       --compare runs both paths\n\nWallets live in DIR.\nExit status: 0 "
       "done.\n"},
      {"wallet",
       "usage:\n  wallet create NAME            make a new wallet\n  wallet list                "
       "   names of the wallets\n\nWallets live in DIR.\nExit status: 0 done.\n"},
      {"send",
       "usage:\n  send --to ADDRESS\n                                send KRDN\n\nWallets live "
       "in DIR.\nExit status: 0 done.\n"},
      {"sen", ""},
      {"mine", ""},
      {"usage:", ""},
      {"", ""},
  };
  // Whole texts are compared, so spacing and line breaks count too. "wallet" must gather both of
  // its entries but not walletx, "sen" must not match send, and "usage:" must not match the
  // heading line.
  for (const auto& c : cases) EXPECT_EQ(command_help(kUsage, c.command), c.help) << c.command;
}

}  // namespace
