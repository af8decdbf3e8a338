// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <system_error>

namespace tvl {
namespace {

constexpr int kConnectAttempts = 4;
constexpr int kRetryPauseMs = 250;
// A caller that sends nothing for this long is dropped: it would hold its connection forever.
constexpr int kIdleCallerMs = 2000;
const QByteArray kShowRequest = "show\n";
const QByteArray kStateRequest = "state\n";
const QByteArray kBudgetRequest = "budget\n";
const QByteArray kBudgetAnswer = "ok\n";
// A line longer than any request is no request.
constexpr qint64 kLongestRequest = 4096;

}  // namespace

TSingleInstance::TSingleInstance(std::string lock_file, std::string runtime_dir, QObject* parent)
    : QObject(parent), lock_(std::move(lock_file)), runtime_dir_(std::move(runtime_dir)) {}

TSingleInstance::~TSingleInstance() {
    if (server_ != nullptr) {
        server_->close();
        remove_instance_socket(socket_path_);
    }
}

TSingleInstance::TClaim TSingleInstance::claim() {
    if (lock_.try_take()) {
        listen();
        return TClaim::first;
    }
    // The holder lives. Between its lock and its listening lie only a few calls, so a few
    // tries give it time to answer; one that ends meanwhile leaves the lock to this program.
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        // The service has no window to show; it writes itself into the file right after its
        // lock, so a later try sees it.
        const std::optional<TLockHolder> holder = read_lock_holder(lock_.path());
        if (holder && holder->kind == "service") {
            return TClaim::service_holds;
        }
        if (holder) {
            const int fd = connect_to_holder(lock_.path(), *holder);
            if (fd >= 0) {
                const ssize_t sent =
                    ::send(fd, kShowRequest.constData(), kShowRequest.size(), MSG_NOSIGNAL);
                ::close(fd);
                if (sent == kShowRequest.size()) {
                    return TClaim::other_asked;
                }
            }
        }
        QThread::msleep(kRetryPauseMs);
        if (lock_.try_take()) {
            listen();
            return TClaim::first;
        }
    }
    return TClaim::failed;
}

void TSingleInstance::listen() {
    const auto record = [this](const std::string& socket) {
        lock_.record_holder(
            {"tray", static_cast<long>(QCoreApplication::applicationPid()), socket});
    };
    std::string path;
    try {
        path = make_instance_socket(runtime_dir_);
    } catch (const std::system_error& error) {
        socket_error_ = error.what();
        record({});
        return;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(QFile::decodeName(QByteArray::fromStdString(path)))) {
        socket_error_ = path + ": " + server_->errorString().toStdString();
        delete server_;
        server_ = nullptr;
        remove_instance_socket(path);
        record({});
        return;
    }
    socket_path_ = path;
    record(socket_path_);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            // The folder keeps others out; should it ever let one in, he is not heard.
            if (!peer_may_ask(static_cast<int>(socket->socketDescriptor()), false)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            hear(socket);
        }
    });
}

void TSingleInstance::hear(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(kIdleCallerMs);
    const auto drop = [socket, idle] {
        idle->stop();
        socket->abort();
        socket->deleteLater();
    };
    connect(idle, &QTimer::timeout, socket, drop);
    idle->start();
    // One request a line; lines of requests this program does not know are passed over.
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle, drop] {
        idle->start();
        while (socket->canReadLine()) {
            const QByteArray request = socket->readLine(kLongestRequest + 1);
            if (request == kShowRequest) {
                emit show_requested();
            } else if (request == kBudgetRequest) {
                emit budget_changed();
                socket->write(kBudgetAnswer);
                socket->disconnectFromServer();
                return;
            } else if (request == kStateRequest && state_answer_) {
                socket->write(QByteArray::fromStdString(state_answer_()));
                socket->disconnectFromServer();  // after what is written
                return;
            }
        }
        if (socket->bytesAvailable() > kLongestRequest) {
            drop();
        }
    });
}

}  // namespace tvl
