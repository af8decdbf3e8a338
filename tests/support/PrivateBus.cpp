// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateBus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tvl::test {
namespace {

// Starts a D-Bus daemon and a panel's watcher for tests as child processes, and makes a socket
// that never answers. Both children go through start_and_read_line(), which waits for their line
// on descriptor 3: the bus address from the one, "ready" from the other. The bus has to be up
// first, as the watcher is given its address. Afterwards the watcher is steered by signals to its
// process.
const char* const kDaemon = "/usr/bin/dbus-daemon";

// Starts a program that writes one line to descriptor 3 when it is ready, and gives that line.
std::string start_and_read_line(std::unique_ptr<TChildProcess>& process,
                                const std::vector<std::string>& arguments, bool quiet) {
    int pipe_ends[2];
    // O_CLOEXEC keeps both ends from leaking into other programs the test starts; the child gets
    // the writing end as its descriptor 3.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    TChildProcess::TOptions options;
    options.descriptors = {{pipe_ends[1], 3}};
    options.quiet = quiet;
    try {
        process = std::make_unique<TChildProcess>(arguments, options);
    } catch (...) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        throw;
    }
    // The parent's copy has to go before the wait: while it is open, a child that dies early
    // brings no end of file, and poll() would sit out its 20 seconds.
    close(pipe_ends[1]);
    pollfd ready{pipe_ends[0], POLLIN, 0};
    char buffer[512] = {};
    ssize_t length = 0;
    // A timeout leaves length at 0, and so does a child that closed the pipe without writing. Both
    // come back as an empty line, which the callers take as a failed start.
    if (poll(&ready, 1, 20000) == 1) {
        length = read(pipe_ends[0], buffer, sizeof buffer - 1);
    }
    close(pipe_ends[0]);
    std::string line(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    // Lets the callers compare and use the bare text: "ready\n" becomes "ready".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

}  // namespace

// The module's name is put into a Python statement as it stands, so it must be one that import
// accepts.
std::string private_bus_unavailable_reason(const std::string& python_module) {
    if (access(kDaemon, X_OK) != 0) {
        return std::string(kDaemon) + " is missing (package dbus-daemon)";
    }
    TChildProcess::TOptions quiet;
    quiet.quiet = true;
    if (run_program({kPython, "-c", "import " + python_module}, quiet) != 0) {
        return std::string(kPython) + " cannot import " + python_module;
    }
    return {};
}

// dir_ is declared before daemon_, so the daemon's process object is destroyed before the folder
// with its socket. --nofork keeps the daemon in the very process that daemon_ holds.
TPrivateBus::TPrivateBus() {
    const std::string config = dir_.file("bus.conf");
    write_bytes(config,
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                "Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n"
                "  <listen>unix:path=" +
                    dir_.file("bus") +
                    "</listen>\n"
                    "  <auth>EXTERNAL</auth>\n"
                    "  <policy context=\"default\">\n"
                    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                    "    <allow eavesdrop=\"true\"/>\n"
                    "    <allow own=\"*\"/>\n"
                    "  </policy>\n"
                    "</busconfig>\n");
    // The address is printed once the daemon listens.
    address_ = start_and_read_line(
        daemon_,
        {kDaemon, "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=3"},
        false);
    if (address_.empty()) {
        throw std::runtime_error("the private D-Bus daemon did not start");
    }
}

TStatusNotifierWatcher::TStatusNotifierWatcher(const TPrivateBus& bus, bool with_host,
                                               bool hold_host_answers) {
    std::vector<std::string> arguments{kPython, TVL_TEST_SUPPORT_DIR "/sni_watcher.py",
                                       bus.address()};
    if (!with_host) {
        arguments.emplace_back("--no-host");
    }
    if (hold_host_answers) {
        arguments.emplace_back("--hold-host-answers");
    }
    if (start_and_read_line(process_, arguments, false) != "ready") {
        throw std::runtime_error("the StatusNotifierWatcher stand-in did not come up");
    }
}

TSilentSocket::TSilentSocket(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Nothing ever calls accept(): the kernel completes connections into the queue by itself, so a
    // client connects and then waits for a reply. bind() makes the file at path and fails when one
    // is there already.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 8) != 0) {
        throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
    }
}

TSilentSocket::~TSilentSocket() {
    close(fd_);
}

void TStatusNotifierWatcher::hang() {
    // A stopped process keeps its connection and its bus name, so calls to it are still delivered
    // but get no answer.
    process_->send_signal(SIGSTOP);
}

void TStatusNotifierWatcher::resume() {
    process_->send_signal(SIGCONT);
}

void TStatusNotifierWatcher::give_held_answers() {
    // Returns once the signal is sent, not once the script has acted; a test has to wait for "held
    // answers given".
    process_->send_signal(SIGUSR1);
}

}  // namespace tvl::test
