// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "platform/InstanceLock.h"

class QLocalServer;

namespace tvl {

// One running program per log: a second one would run a second watcher and log every session
// twice. The first holds the log's lock and listens on the log's local socket; a later start
// asks it to show its main window and ends. The holder writes itself into the lock file, so that
// tvl-service and status calls know who holds the log and where to ask, and it answers "state"
// requests of status bars. The lock goes with the program however it ends, so a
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
        first,          // this program runs; show_requested() comes with each later start
        other_asked,    // another one runs and has been asked to show its window
        failed,         // another one holds the lock but does not answer
        service_holds,  // tvl-service holds the log: nothing to show, the program ends
    };
    // Raises std::system_error when the lock file cannot be used.
    TClaim claim();
    // What a "state" request is answered with (state_answer); until set, such a request is
    // passed over.
    void set_state_answer(std::function<std::string()> answer) {
        state_answer_ = std::move(answer);
    }

signals:
    void show_requested();
    // "tvl budget" changed [budget] of the settings.
    void budget_changed();

private:
    void listen();

    TLogLock lock_;
    QString socket_path_;
    QLocalServer* server_ = nullptr;
    std::function<std::string()> state_answer_;
};

}  // namespace tvl
