// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <cstdint>

#include "TrayHosts.h"

class QDBusMessage;

namespace tvl {

// The desktop's notification areas, followed through the notices of the bus and of the X
// server: nothing polls, and nothing waits for an answer from the bus, so a hung bus or a hung
// watcher holds up neither the clock nor the windows; until the bus answers, settled() is false.
// On the bus: a QDBusServiceWatcher on org.kde.StatusNotifierWatcher, the watcher's signals for
// hosts, and asynchronous questions for what is there now. On X11 (the xcb platform only): the
// owner of _NET_SYSTEM_TRAY_S<n>, announced by the MANAGER message a tray sends to the root
// window when it starts, and gone with the owner window's DestroyNotify.
class TDesktopTrayHosts final : public TTrayHosts, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // bus: the session bus, or a test's own. call_timeout: how long a question waits before it
    // is asked again, in ms; -1 for D-Bus's own limit.
    explicit TDesktopTrayHosts(const QDBusConnection& bus, QObject* parent = nullptr,
                               int call_timeout = -1);

    bool settled() const override { return bus_settled_; }
    bool status_notifier() const override { return status_notifier_; }
    bool xembed() const override { return xembed_owner_ != 0; }

private slots:
    void ask_for_host();

private:
    void ask_for_watcher();
    void ask(const QDBusMessage& question, void (TDesktopTrayHosts::*again)(),
             void (TDesktopTrayHosts::*answered)(bool));
    void watcher_answered(bool owned);
    void set_status_notifier(bool present);

    void follow_xembed();
    void find_xembed_owner();
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

    QDBusConnection bus_;
    int call_timeout_;
    bool bus_settled_ = false;
    bool status_notifier_ = false;
    // Each change of the watcher makes earlier questions' answers stale.
    int question_ = 0;

    void* x_ = nullptr;  // the xcb connection, where there is one
    uint32_t selection_ = 0;
    uint32_t manager_ = 0;
    uint32_t xembed_owner_ = 0;
};

}  // namespace tvl
