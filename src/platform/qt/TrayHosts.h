// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace tvl {

// The notification areas a Linux desktop offers right now, of the two kinds Qt's tray icon can
// use: a StatusNotifierItem host (an org.kde.StatusNotifierWatcher on the session bus with a
// host registered: KDE Plasma, GNOME's AppIndicator extension, most panels of today) and an
// XEmbed tray (the owner of the X selection _NET_SYSTEM_TRAY_S<n>: trayer, stalonetray, older
// panels). changed() follows every change.
class TTrayHosts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False until the session bus has answered whether a StatusNotifierItem host is there.
    virtual bool settled() const = 0;
    virtual bool status_notifier() const = 0;
    virtual bool xembed() const = 0;

signals:
    void changed();
};

}  // namespace tvl
