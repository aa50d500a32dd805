// kordan-cli: the miner's engine without a window.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

const char* kUsage =
    "usage: kordan-cli <command> [options]\n"
    "\n"
    "  selftest                              known-answer test of KordanX (exit 0 when it passes)\n"
    "  bench [--threads N] [--seconds S]     build one ROM, then hash payload-sized texts on N threads\n";

struct Command {
    const char* name;
    int (*run)(const Args&);
    std::vector<std::string> flags;
};

const Command kCommands[] = {
    {"selftest", cmd_selftest, {}},
    {"bench", cmd_bench, {}},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "help") {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string name = argv[1];
    for (const auto& command : kCommands) {
        if (name != command.name) continue;
        try {
            Args args = parse_args(std::vector<std::string>(argv + 2, argv + argc), command.flags);
            return command.run(args);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kordan-cli %s: %s\n", name.c_str(), e.what());
            return 2;
        }
    }
    std::fprintf(stderr, "kordan-cli: unknown command \"%s\"\n\n%s", name.c_str(), kUsage);
    return 2;
}
