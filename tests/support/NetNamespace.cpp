// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetNamespace.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tvl::test {
namespace {

// Makes private network namespaces and tun interfaces through raw system calls. The namespace
// constructor steps into a new namespace just long enough to open a descriptor on it, then
// returns; enter() and leave() later switch the calling thread between the two held descriptors.
// Interface calls act on whichever namespace the thread is in at that moment, so enter() must come
// first.
std::string system_error_text(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

[[noreturn]] void raise_system_error(const std::string& what) {
    throw std::runtime_error(system_error_text(what, errno));
}

// The zeroed request and the limit of IFNAMSIZ - 1 bytes keep the name terminated; a longer name
// is cut.
ifreq request_for(const std::string& name) {
    ifreq request;
    std::memset(&request, 0, sizeof request);
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    return request;
}

}  // namespace

TNetNamespace::TNetNamespace() {
    // A network namespace belongs to a thread, not the process, hence thread-self: this descriptor
    // is the way back for the thread that runs the constructor.
    home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home_ < 0) {
        failure_ = system_error_text("cannot open this thread's network namespace", errno);
        return;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        failure_ = system_error_text("cannot make a network namespace (needs root)", errno);
        return;
    }
    own_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    // Kept now, since the setns() below may overwrite errno before the failure is reported.
    const int open_error = errno;
    if (setns(home_, CLONE_NEWNET) != 0) {
        // Stuck in the new namespace: nothing of this process could be trusted to run here.
        std::abort();
    }
    if (own_ < 0) {
        failure_ = system_error_text("cannot hold the new network namespace", open_error);
    }
}

TNetNamespace::~TNetNamespace() {
    if (own_ >= 0) {
        close(own_);
    }
    if (home_ >= 0) {
        close(home_);
    }
}

void TNetNamespace::enter() {
    if (!ok() || setns(own_, CLONE_NEWNET) != 0) {
        raise_system_error("cannot enter the private network namespace");
    }
}

void TNetNamespace::leave() {
    // TInside calls this from its destructor, where an exception would end the process anyway.
    if (setns(home_, CLONE_NEWNET) != 0) {
        std::abort();
    }
}

TTunInterface::TTunInterface(std::string name) : name_(std::move(name)) {
    fd_ = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        raise_system_error("cannot open /dev/net/tun");
    }
    ifreq request = request_for(name_);
    // IFF_TUN carries IP packets without Ethernet headers; IFF_NO_PI drops the packet information
    // otherwise put before each.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (ioctl(fd_, TUNSETIFF, &request) != 0) {
        // close() may change errno, so it is saved first. The destructor does not run for a
        // constructor that throws, so the descriptor is closed here.
        const int error = errno;
        close(fd_);
        fd_ = -1;
        throw std::runtime_error(system_error_text("cannot make tun " + name_, error));
    }
    set_up(true);
}

TTunInterface::~TTunInterface() {
    close_file();
}

void set_interface_up(const std::string& name, bool up) {
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) {
        raise_system_error("cannot open a control socket");
    }
    ifreq request = request_for(name);
    // The present flags are read first so that only IFF_UP (0x1) changes: 0x1090 becomes 0x1091
    // for up, and 0x1091 becomes 0x1090 for down.
    const bool read = ioctl(control, SIOCGIFFLAGS, &request) == 0;
    if (read) {
        request.ifr_flags =
            static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
    }
    const bool written = read && ioctl(control, SIOCSIFFLAGS, &request) == 0;
    // Holds the error of whichever request failed, as a failed read skips the write.
    const int error = errno;
    close(control);
    if (!written) {
        throw std::runtime_error(system_error_text("cannot set " + name + " up or down", error));
    }
}

void rename_interface(const std::string& name, const std::string& new_name) {
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) {
        raise_system_error("cannot open a control socket");
    }
    ifreq request = request_for(name);
    std::strncpy(request.ifr_newname, new_name.c_str(), IFNAMSIZ - 1);
    const bool renamed = ioctl(control, SIOCSIFNAME, &request) == 0;
    const int error = errno;
    close(control);
    if (!renamed) {
        throw std::runtime_error(system_error_text("cannot rename " + name, error));
    }
}

void TTunInterface::make_persistent() {
    if (ioctl(fd_, TUNSETPERSIST, 1) != 0) {
        raise_system_error("cannot make " + name_ + " persistent");
    }
}

void TTunInterface::close_file() {
    if (fd_ >= 0) {
        close(fd_);
        // Makes a second call harmless, such as the destructor's after an explicit close.
        fd_ = -1;
    }
}

std::string namespace_unavailable_reason() {
    if (geteuid() != 0) {
        return "not root: private network namespaces and tun interfaces need root";
    }
    if (access("/dev/net/tun", R_OK | W_OK) != 0) {
        return system_error_text("no usable /dev/net/tun", errno);
    }
    // Tries the real thing: the constructor has already brought the thread back, and an empty
    // failure text means it worked.
    const TNetNamespace probe;
    return probe.failure();
}

bool running_under_ci() {
    const char* ci = std::getenv("CI");
    // Unset, empty, "false" and "0" count as no; any other value, even "False", counts as yes.
    return ci != nullptr && *ci != '\0' && std::strcmp(ci, "false") != 0 &&
           std::strcmp(ci, "0") != 0;
}

}  // namespace tvl::test
