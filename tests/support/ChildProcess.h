// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace tvl::test {

// A helper program a test starts and ends itself (a private D-Bus daemon, a service
// stand-in). Ended with SIGTERM and waited for when the object goes.
class TChildProcess {
public:
    struct TOptions {
        // Added to (or replacing in) this process's environment.
        std::vector<std::pair<std::string, std::string>> environment;
        // Descriptors of this process handed to the child under another number.
        std::vector<std::pair<int, int>> descriptors;
        bool quiet = false;  // output to /dev/null
    };

    // Raises std::runtime_error when the program cannot be started.
    TChildProcess(const std::vector<std::string>& arguments, const TOptions& options);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Waits for the end; the exit code, or 128 + the signal that ended it.
    int wait();
    void terminate();
    // Sends any signal, SIGKILL included, while the child has not been waited for.
    void send_signal(int signal);
    // Whether the child has ended, without waiting for it.
    bool ended();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Whether the process catches the signal (/proc/<pid>/status): a program that turns its quit
// signals into an orderly end has come that far in its start-up.
bool catches_signal(pid_t pid, int signal);

// Runs a program to its end and gives its exit code.
int run_program(const std::vector<std::string>& arguments, const TChildProcess::TOptions& options);

}  // namespace tvl::test
