// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

namespace tvl {

// SIGTERM, SIGINT and SIGHUP as a Qt signal in the event loop, so that the program can stop and
// log a running session before it ends. The handler only writes the signal's number into a
// socket pair; everything else runs on the user-interface thread.
class TQuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit TQuitSignals(QObject* parent = nullptr);
    ~TQuitSignals() override;

signals:
    void quit_requested(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tvl
