#include "cli/tests/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace {

struct CStrings {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    explicit CStrings(std::vector<std::string> all) : texts(std::move(all)) {
        for (auto& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
};

std::vector<std::string> environment_lines(const std::map<std::string, std::string>& environment) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : environment) lines.push_back(name + "=" + value);
    return lines;
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + " failed: " + std::strerror(errno));
}

}  // namespace

std::string cli_program() { return KORDAN_CLI_PROGRAM; }

ProgramResult run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                          const std::string& input) {
    int in[2], out[2], err[2];
    check(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0, "pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // no controlling terminal

    CStrings arguments(argv), variables(environment_lines(environment));
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, arguments.pointers.data(), variables.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }

    // A small input fits the pipe; a program that stops reading early must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) {
        [[maybe_unused]] const ssize_t written = ::write(in[1], input.data(), input.size());
    }
    ::close(in[1]);

    ProgramResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_streams = 2;
    while (open_streams > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = exit_code_of(status);
    return result;
}

TerminalResult run_in_terminal(const std::vector<std::string>& argv,
                               const std::map<std::string, std::string>& environment,
                               const std::vector<TerminalStep>& steps) {
    CStrings arguments(argv), variables(environment_lines(environment));
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    check(pid >= 0, "forkpty");
    if (pid == 0) {
        ::execve(argv[0].c_str(), arguments.pointers.data(), variables.pointers.data());
        ::_exit(127);
    }

    TerminalResult result;
    // Reads what the terminal shows; false once the program has closed its side.
    auto read_some = [&](int timeout_ms) {
        pollfd fd{terminal, POLLIN, 0};
        if (::poll(&fd, 1, timeout_ms) <= 0) return true;
        char buffer[4096];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) return false;  // EIO: the program's side is closed
        result.screen.append(buffer, static_cast<std::size_t>(n));
        return true;
    };

    std::size_t seen = 0;
    for (const TerminalStep& step : steps) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::size_t at;
        while ((at = result.screen.find(step.prompt, seen)) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !read_some(100)) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                ::close(terminal);
                throw std::runtime_error("no prompt \"" + step.prompt + "\"; the terminal showed: " + result.screen);
            }
        }
        seen = at + step.prompt.size();
        const std::string typed = step.interrupt ? "\x03" : step.line + "\n";
        [[maybe_unused]] auto written = ::write(terminal, typed.data(), typed.size());
    }
    while (read_some(20000)) {
    }
    // The pair outlives the program while this side is open; the master reports the
    // program side's settings.
    termios settings;
    result.echo_at_end = ::tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    ::close(terminal);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = exit_code_of(status);
    return result;
}
