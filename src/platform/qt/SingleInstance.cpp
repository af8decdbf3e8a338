// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace tvl {
namespace {

constexpr int kConnectAttempts = 4;
constexpr int kConnectTimeoutMs = 1000;
constexpr int kRetryPauseMs = 250;
const QByteArray kShowRequest = "show\n";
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
    // The holder lives. Between its lock and its listening lie only a few calls, so a few
    // tries give it time to answer; one that ends meanwhile leaves the lock to this program.
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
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
    if (socket_path_.isEmpty()) {
        return;
    }
    // Only the lock's holder listens here, so a socket file there was left by one that died.
    QLocalServer::removeServer(socket_path_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socket_path_)) {
        qWarning("tvl: cannot listen for later starts: %s", qPrintable(server_->errorString()));
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // One request a line; lines of requests this program does not know are passed over.
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    if (socket->readLine() == kShowRequest) {
                        emit show_requested();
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
