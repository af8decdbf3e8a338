// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PrivateBus.h"

namespace tvl::test {

// python3-dbusmock's notification_daemon on a private bus as its session bus: it owns
// org.freedesktop.Notifications once made, and records every call made to it.
class TNotificationDaemon {
public:
    explicit TNotificationDaemon(const TPrivateBus& bus);

    // The Notify calls so far, one each, as dbusmock writes them down: the arguments after the
    // method's name, strings in double quotes, e.g.
    // "Notify \"Tarvelo\" 0 \"icon\" \"summary\" \"body\" [] {} -1".
    std::vector<std::string> notify_calls() const;

private:
    std::string log_file_;
    std::unique_ptr<TChildProcess> process_;
};

// Why the notification daemon stand-in cannot run here, or empty.
std::string notification_daemon_unavailable_reason();

}  // namespace tvl::test
