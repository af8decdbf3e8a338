// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemoryLimit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

namespace tvl::test {

namespace {

// Runs work in a forked child under a lowered address space limit and hands its text back through
// a pipe, so that the caller's own limit stays as it was. The limit is the child's present size
// plus the room. That size is the first number in statm, counted in pages: 1000 pages of 4096
// bytes make 4096000. It is 0 when statm cannot be read.
size_t address_space_now() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%lu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

std::string run_within_memory(size_t room, const std::function<std::string()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return "no child";
    }
    if (child == 0) {
        ::close(channel[0]);
        std::string result;
        // Soft and hard limit are the same, and both hold for the child alone.
        const rlimit limit{address_space_now() + room, address_space_now() + room};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            result = "setrlimit failed";
        } else {
            try {
                result = work();
            } catch (const std::exception& e) {
                result = std::string("exception: ") + e.what();
            } catch (...) {
                result = "exception";
            }
        }
        const ssize_t ignored = ::write(channel[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[512];
    // The pipe is emptied before the child is waited for: a result longer than the pipe holds
    // would block the child's write while the parent waited for its end. End of file comes only
    // because the parent has closed its own write end.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        return "the child ended with signal " + std::to_string(WTERMSIG(status)) + " " + result;
    }
    return result;
}

std::string long_line(size_t size) {
    return std::string(size, 'x');
}

}  // namespace tvl::test
