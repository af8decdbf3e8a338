// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

namespace tvl::test {

// Debian's Python packages belong to this interpreter, not to whatever python3 is first on
// the PATH.
inline constexpr const char* kPython = "/usr/bin/python3";

// Why a private bus with a stand-in that needs this Python module cannot run here, or empty.
std::string private_bus_unavailable_reason(const std::string& python_module);

// A D-Bus daemon of the test's own, listening on a socket in a temp folder, so that nothing
// of the machine's buses is touched or needed.
class TPrivateBus {
public:
    TPrivateBus();

    const std::string& address() const { return address_; }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    TTempDir dir_;
    std::unique_ptr<TChildProcess> daemon_;
    std::string address_;
};

// A desktop panel's org.kde.StatusNotifierWatcher on the bus (sni_watcher.py beside this
// file), with a host registered unless told otherwise. On the bus once made; gone when
// destroyed.
class TStatusNotifierWatcher {
public:
    // hold_host_answers: it answers no question whether a host is registered until
    // give_held_answers(), and emits StatusNotifierItemRegistered("question held") for each.
    explicit TStatusNotifierWatcher(const TPrivateBus& bus, bool with_host = true,
                                    bool hold_host_answers = false);

    // It stops answering, as a hung panel does, and takes up again.
    void hang();
    void resume();
    // It leaves the bus name, then answers the held questions (a host is registered), then
    // emits StatusNotifierItemRegistered("held answers given").
    void give_held_answers();

private:
    std::unique_ptr<TChildProcess> process_;
};

// A socket that takes connections into its queue and never says a word: a bus that hangs.
class TSilentSocket {
public:
    // Raises std::runtime_error when it cannot listen at path.
    explicit TSilentSocket(const std::string& path);
    ~TSilentSocket();
    TSilentSocket(const TSilentSocket&) = delete;
    TSilentSocket& operator=(const TSilentSocket&) = delete;

private:
    int fd_ = -1;
};

}  // namespace tvl::test
