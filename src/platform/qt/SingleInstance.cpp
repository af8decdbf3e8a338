#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tvl {
namespace {

constexpr int kConnectAttempts = 3;
constexpr int kConnectTimeoutMs = 1000;
const QByteArray kShowRequest = "show\n";

QString user_id() {
#ifdef Q_OS_UNIX
    return QString::number(getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

QString lock_folder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

}  // namespace

QString single_instance_name(const QString& key) {
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("tarvelo-%1-%2").arg(user_id(), QString::fromLatin1(hash));
}

TSingleInstance::TSingleInstance(const QString& key, QObject* parent)
    : QObject(parent),
      name_(single_instance_name(key)),
      lock_(lock_folder() + QLatin1Char('/') + name_ + QStringLiteral(".lock")) {
    // Only a dead holder makes a lock stale, never its age.
    lock_.setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

TSingleInstance::TClaim TSingleInstance::claim() {
    if (lock_.tryLock(0)) {
        listen();
        return TClaim::first;
    }
    // The holder lives. Between its lock and its listening lie only a few calls, so a few
    // tries give it time to answer.
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(name_);
        if (socket.waitForConnected(kConnectTimeoutMs)) {
            socket.write(kShowRequest);
            socket.waitForBytesWritten(kConnectTimeoutMs);
            socket.disconnectFromServer();
            return TClaim::other_asked;
        }
        if (lock_.tryLock(kConnectTimeoutMs / 4)) {
            listen();
            return TClaim::first;
        }
    }
    return TClaim::failed;
}

void TSingleInstance::listen() {
    // A socket file left by a program that died would refuse the name.
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        qWarning("tvl: cannot listen for later starts: %s", qPrintable(server_->errorString()));
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains('\n')) {
                    emit show_requested();
                }
            });
        }
    });
}

}  // namespace tvl
