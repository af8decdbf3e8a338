// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "platform/InstanceLock.h"

class QLocalServer;

namespace tvl {

// One running program per log: a second one would run a second watcher and log every session
// twice. The first holds the log's lock and listens on the log's local socket; a later start
// asks it to show its main window and ends. The lock goes with the program however it ends, so a
// program killed with kill -9 leaves nothing that blocks the next.
class TSingleInstance final : public QObject {
    Q_OBJECT
public:
    // lock_file: the log's lock file (lock_file_of). socket_path: where the holder listens
    // (instance_socket_path); empty where no private place for it could be had, so that this
    // program neither listens nor asks.
    TSingleInstance(std::string lock_file, QString socket_path, QObject* parent = nullptr);
    ~TSingleInstance() override;

    enum class TClaim {
        first,        // this program runs; show_requested() comes with each later start
        other_asked,  // another one runs and has been asked to show its window
        failed,       // another one holds the lock but does not answer
    };
    // Raises std::system_error when the lock file cannot be used.
    TClaim claim();

signals:
    void show_requested();

private:
    void listen();

    TLogLock lock_;
    QString socket_path_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tvl
