// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "platform/InstanceLock.h"

class QLocalServer;
class QLocalSocket;

namespace tvl {

// One running program per log: a second one would run a second watcher and log every session
// twice. The first holds the log's lock and listens on the log's local socket; a later start
// asks it to show its main window and ends. The holder writes itself into the lock file, so that
// tvl-service and status calls know who holds the log and where to ask, and it answers "state"
// requests of status bars. The lock goes with the program however it ends, so a
// program killed with kill -9 leaves nothing that blocks the next. Requests are read as they
// come, each connection on its own: a caller that sends slowly, too much or nothing never holds
// up the clock, and one silent for 2 s is dropped.
class TSingleInstance final : public QObject {
    Q_OBJECT
public:
    // lock_file: the log's lock file (lock_file_of). runtime_dir: where the first program makes
    // its socket (make_instance_socket; $XDG_RUNTIME_DIR, or empty for the temp folder).
    TSingleInstance(std::string lock_file, std::string runtime_dir, QObject* parent = nullptr);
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
    // After claim() gave first: why it has no socket, so that later starts cannot ask it;
    // empty while it listens.
    const std::string& socket_error() const { return socket_error_; }
    // Where it listens; empty when nowhere.
    const std::string& socket_path() const { return socket_path_; }

signals:
    void show_requested();
    // "tvl budget" changed [budget] of the settings.
    void budget_changed();

private:
    void listen();
    void hear(QLocalSocket* socket);

    TLogLock lock_;
    std::string runtime_dir_;
    std::string socket_path_;
    std::string socket_error_;
    QLocalServer* server_ = nullptr;
    std::function<std::string()> state_answer_;
};

}  // namespace tvl
