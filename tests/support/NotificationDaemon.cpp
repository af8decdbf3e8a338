// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotificationDaemon.h"

#include <fstream>
#include <stdexcept>

namespace tvl::test {
namespace {

// Waits (20 s at most) until the name has an owner on the bus.
constexpr const char* kWaitForName = R"(
import sys, time, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
deadline = time.monotonic() + 20
while not bus.name_has_owner('org.freedesktop.Notifications'):
    if time.monotonic() > deadline:
        sys.exit(1)
    time.sleep(0.02)
)";

}  // namespace

std::string notification_daemon_unavailable_reason() {
    const std::string reason = private_bus_unavailable_reason("dbusmock");
    // An empty reason has to stay empty, since that is how callers learn that the daemon can run.
    return reason.empty() ? reason : reason + " (package python3-dbusmock)";
}

TNotificationDaemon::TNotificationDaemon(const TPrivateBus& bus)
    : log_file_(bus.file("notifications.calls")) {
    TChildProcess::TOptions on_bus;
    // With --session, dbusmock looks for its bus in this variable, so the private bus has to be
    // named here to keep it off the user's real one.
    on_bus.environment = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    on_bus.quiet = true;
    process_ = std::make_unique<TChildProcess>(
        std::vector<std::string>{kPython, "-m", "dbusmock", "--session", "--template",
                                 "notification_daemon", "--logfile", log_file_},
        on_bus);
    TChildProcess::TOptions quiet;
    quiet.quiet = true;
    // A started process does not own its name yet. This second program polls the bus and ends with
    // 1 after 20 s, so a Notify sent once the constructor is done finds an owner.
    if (run_program({kPython, "-c", kWaitForName, bus.address()}, quiet) != 0) {
        throw std::runtime_error("the notification daemon stand-in did not come up");
    }
}

std::vector<std::string> TNotificationDaemon::notify_calls() const {
    std::vector<std::string> calls;
    // Read from the start at each call; a log that does not exist yet gives an empty list.
    std::ifstream log(log_file_, std::ios::binary);
    for (std::string line; std::getline(log, line);) {
        // "<time> <method> <arguments>"
        const size_t method = line.find(' ');
        // In "12.5 Notify "a" 0" the first space is at 4, so the seven characters from 5 are
        // compared and the text from 5 on is kept. The space in "Notify " keeps out longer method
        // names.
        if (method != std::string::npos && line.compare(method + 1, 7, "Notify ") == 0) {
            calls.push_back(line.substr(method + 1));
        }
    }
    return calls;
}

}  // namespace tvl::test
