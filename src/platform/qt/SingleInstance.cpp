// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace tvl {
namespace {

constexpr int kConnectAttempts = 4;
constexpr int kConnectTimeoutMs = 1000;
constexpr int kRetryPauseMs = 250;
const QByteArray kShowRequest = "show\n";
const QByteArray kStateRequest = "state\n";
const QByteArray kBudgetRequest = "budget\n";
const QByteArray kBudgetAnswer = "ok\n";
// A line longer than any request is no request.
constexpr qint64 kLongestRequest = 4096;

}  // namespace

TSingleInstance::TSingleInstance(std::string lock_file, QString socket_path, QObject* parent)
    : QObject(parent), lock_(std::move(lock_file)), socket_path_(std::move(socket_path)) {}

TSingleInstance::~TSingleInstance() = default;

TSingleInstance::TClaim TSingleInstance::claim() {
    if (lock_.try_take()) {
        listen();
        return TClaim::first;
    }
    const auto service_holds = [this] {
        const std::optional<TLockHolder> holder = read_lock_holder(lock_.path());
        return holder && holder->kind == "service";
    };
    // The holder lives. Between its lock and its listening lie only a few calls, so a few
    // tries give it time to answer; one that ends meanwhile leaves the lock to this program.
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        // The service has no window to show; it writes itself into the file right after its
        // lock, so a later try sees it.
        if (service_holds()) {
            return TClaim::service_holds;
        }
        if (!socket_path_.isEmpty()) {
            QLocalSocket socket;
            socket.connectToServer(socket_path_);
            if (socket.waitForConnected(kConnectTimeoutMs)) {
                socket.write(kShowRequest);
                socket.waitForBytesWritten(kConnectTimeoutMs);
                socket.disconnectFromServer();
                return TClaim::other_asked;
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
    const auto record = [this](const QString& socket) {
        lock_.record_holder({"tray", static_cast<long>(QCoreApplication::applicationPid()),
                             QFile::encodeName(socket).toStdString()});
    };
    if (socket_path_.isEmpty()) {
        record({});
        return;
    }
    // Only the lock's holder listens here, so a socket file there was left by one that died.
    QLocalServer::removeServer(socket_path_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socket_path_)) {
        qWarning("tvl: cannot listen for later starts: %s", qPrintable(server_->errorString()));
        record({});
        return;
    }
    record(socket_path_);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // One request a line; lines of requests this program does not know are passed over.
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QByteArray request = socket->readLine();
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
                    socket->abort();
                }
            });
        }
    });
}

}  // namespace tvl
