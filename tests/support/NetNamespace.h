// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tvl::test {

// A network namespace of its own, entered and left by the thread that made it: interfaces
// made inside touch neither the machine nor tests running beside this one. Needs root (or
// CAP_SYS_ADMIN); failure() says why when it could not be made.
class TNetNamespace {
public:
    TNetNamespace();
    ~TNetNamespace();
    TNetNamespace(const TNetNamespace&) = delete;
    TNetNamespace& operator=(const TNetNamespace&) = delete;

    bool ok() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }

    // Sockets and interfaces made between these two belong to the namespace.
    void enter();
    void leave();

private:
    int home_ = -1;
    int own_ = -1;
    std::string failure_;
};

// While it lives, the calling thread is inside the namespace.
class TInside {
public:
    explicit TInside(TNetNamespace& space) : space_(space) { space_.enter(); }
    ~TInside() { space_.leave(); }
    TInside(const TInside&) = delete;
    TInside& operator=(const TInside&) = delete;

private:
    TNetNamespace& space_;
};

// Sets an interface of the current namespace up or down, as "ip link set" does.
void set_interface_up(const std::string& name, bool up);
// Renames a down interface of the current namespace, as "ip link set name" does.
void rename_interface(const std::string& name, const std::string& new_name);

// A tun interface (point-to-point) made in the current namespace, set up and held open, so
// that it runs like a VPN's. Raises std::runtime_error when the system refuses.
class TTunInterface {
public:
    explicit TTunInterface(std::string name);
    ~TTunInterface();
    TTunInterface(const TTunInterface&) = delete;
    TTunInterface& operator=(const TTunInterface&) = delete;

    const std::string& name() const { return name_; }
    // Up or down; call inside the interface's namespace.
    void set_up(bool up) { set_interface_up(name_, up); }
    // The interface stays when its file is closed, the way a persistent tun is left behind
    // by a VPN program that ended: up, but no longer running.
    void make_persistent();
    // Closes the file: a tun that is not persistent goes away with it.
    void close_file();

private:
    std::string name_;
    int fd_ = -1;
};

// Why this run cannot make namespaces, or empty when it can: the tests that need one skip
// with that reason, except under CI, where they must run.
std::string namespace_unavailable_reason();
bool running_under_ci();

}  // namespace tvl::test
