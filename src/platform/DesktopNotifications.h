// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace tvl {

// What became of one notification.
enum class TNotifyResult {
    sent,
    no_bus,    // no session bus is known: no DBUS_SESSION_BUS_ADDRESS, no $XDG_RUNTIME_DIR/bus
    no_owner,  // nobody on the bus shows notifications
    failed,    // the bus could not be reached, or did not answer in time
};

// Where a desktop notification goes; a test puts a recorder in its place.
class TDesktopNotifier {
public:
    virtual ~TDesktopNotifier() = default;
    // summary and body in Windows-1252.
    virtual TNotifyResult notify(const std::string& summary, const std::string& body) = 0;
};

// Desktop notifications without Qt: Notify of org.freedesktop.Notifications on the session bus,
// sent only when that name has an owner, so that no notification daemon is started for it.
// Linux only; elsewhere every notice finds no bus.
//
// Each notice opens its own connection and closes it again: notices are a few a month, and a
// bus that went away and came back is simply found again at the next one. The caller waits at
// most the timeout, whatever the bus does; a call still hanging then is left to end on its own
// thread, and later notices are not sent while it hangs.
class TDesktopNotifications final : public TDesktopNotifier {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{500};

    // An empty address means the session bus of the environment: DBUS_SESSION_BUS_ADDRESS,
    // else the socket $XDG_RUNTIME_DIR/bus when it is there.
    explicit TDesktopNotifications(std::string bus_address = {},
                                   std::chrono::milliseconds timeout = kDefaultTimeout);
    ~TDesktopNotifications() override;
    TDesktopNotifications(const TDesktopNotifications&) = delete;
    TDesktopNotifications& operator=(const TDesktopNotifications&) = delete;

    TNotifyResult notify(const std::string& summary, const std::string& body) override;

private:
    struct TCall;

    std::string bus_address_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<TCall> pending_;
};

// The session bus's address as the environment gives it, or empty.
std::string session_bus_address();

}  // namespace tvl
