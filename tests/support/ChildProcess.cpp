// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>

// Starts a program with posix_spawn, using an adjusted environment and descriptors, and collects
// its exit status once. A child counts as running while pid_ is positive and status_ negative;
// ended() or wait(), whichever collects it first, fills status_. Signals are sent only in that
// state, because a collected pid may be reused by another process.
extern char** environ;

namespace tvl::test {

// arguments must hold at least the program, given as a path, since posix_spawn does not search
// PATH.
TChildProcess::TChildProcess(const std::vector<std::string>& arguments, const TOptions& options) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : options.environment) {
            // The equals sign is part of the comparison, so replacing HOME leaves a variable such
            // as HOMEPAGE alone.
            replaced = replaced || text.starts_with(name + "=");
        }
        if (!replaced) {
            environment.push_back(text);
        }
    }
    for (const auto& [name, value] : options.environment) {
        environment.push_back(name + "=" + value);
    }

    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // These pointers lead into the strings of environment, which must not change from here until
    // the spawn.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs the actions in the order added, so quiet overrides a descriptor mapped to
    // stdout or stderr.
    for (const auto& [from, to] : options.descriptors) {
        posix_spawn_file_actions_adddup2(&actions, from, to);
    }
    if (options.quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno.
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    }
}

TChildProcess::~TChildProcess() {
    // The signal has to go first, because wait() blocks until the child ends.
    terminate();
    wait();
}

void TChildProcess::terminate() {
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGTERM);
        // A child a test has stopped would keep the signal pending.
        kill(pid_, SIGCONT);
    }
}

void TChildProcess::send_signal(int signal) {
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, signal);
    }
}

bool TChildProcess::ended() {
    if (pid_ <= 0 || status_ >= 0) {
        return true;
    }
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs.
    if (waitpid(pid_, &status, WNOHANG) != pid_) {
        return false;
    }
    // Exit code 3 gives 3, and an end by SIGTERM (15) gives 143. Either is non-negative, which
    // marks the child as collected.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

int TChildProcess::wait() {
    if (pid_ <= 0 || status_ >= 0) {
        return status_;
    }
    int status = 0;
    // A signal handled in this process can interrupt the wait, which is then resumed.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

bool catches_signal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            // The mask is hexadecimal with signal 1 in the lowest bit, so SIGTERM (15) is bit 14,
            // or 0x4000.
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return ((mask >> (signal - 1)) & 1) != 0;
        }
    }
    // Also reached when the process is gone and its status file cannot be opened.
    return false;
}

int run_program(const std::vector<std::string>& arguments, const TChildProcess::TOptions& options) {
    TChildProcess program(arguments, options);
    return program.wait();
}

}  // namespace tvl::test
