#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace tvl {

// One running program per log file and user: a second one would run a second watcher and log
// every session twice. The first holds a lock file and listens on a local socket; a later start
// asks it to show its main window and ends. A lock left by a program that died (kill -9) is
// recognised by its process id and taken over.
class TSingleInstance final : public QObject {
    Q_OBJECT
public:
    // key names what is guarded: the log file's path.
    explicit TSingleInstance(const QString& key, QObject* parent = nullptr);
    ~TSingleInstance() override;

    enum class TClaim {
        first,        // this program runs; show_requested() comes with each later start
        other_asked,  // another one runs and has been asked to show its window
        failed,       // another one holds the lock but does not answer
    };
    TClaim claim();

signals:
    void show_requested();

private:
    void listen();

    QString name_;
    QLockFile lock_;
    QLocalServer* server_ = nullptr;
};

// The name of the lock and the socket for a key: per user, and short enough for a socket path.
QString single_instance_name(const QString& key);

}  // namespace tvl
