// Runs kordan-cli as a user would: a child process with its own environment, either detached
// from any terminal (pipes for its standard streams) or on a pseudo-terminal of its own.
#pragma once
#include <map>
#include <string>
#include <vector>

// The kordan-cli this build made.
std::string cli_program();

struct ProgramResult {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out, err;
};

// Runs `argv` in a new session without a controlling terminal, with exactly `environment`, and
// `input` on its standard input. Waits for it (the test's time-out guards a hang).
ProgramResult run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                          const std::string& input = "");

// One exchange on a terminal: wait until the program has written `prompt`, then type `line`
// and Enter, or with `interrupt` press Ctrl-C instead.
struct TerminalStep {
    std::string prompt;
    std::string line;
    bool interrupt = false;
};

struct TerminalResult {
    int exit_code = -1;
    std::string screen;        // everything the terminal showed: prompts, echo, output and errors
    bool echo_at_end = false;  // the terminal echoes typing once the program has ended
};

// Runs `argv` with a pseudo-terminal as its controlling terminal and its standard streams,
// typing as `steps` say. Throws std::runtime_error when a prompt does not come within 20 s.
TerminalResult run_in_terminal(const std::vector<std::string>& argv,
                               const std::map<std::string, std::string>& environment,
                               const std::vector<TerminalStep>& steps);
