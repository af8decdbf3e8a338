// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuitSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace tvl {

#ifdef Q_OS_UNIX

namespace {

// Turns quit signals into a Qt signal by way of a socket pair: the handler writes the signal's
// number to end 0, and a notifier on end 1 reads it in the event loop. The pair is global because
// a handler gets no object, so only one TQuitSignals may exist at a time.
int g_signal_socket[2] = {-1, -1};

void on_signal(int signal) {
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Nothing to do if the pipe is full: one quit is as good as many.
    [[maybe_unused]] const ssize_t written = ::write(g_signal_socket[0], &number, 1);
    errno = saved;
}

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

TQuitSignals::TQuitSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_socket) != 0) {
        qWarning("tvl: no socket pair for the quit signals");
        // No handler has been installed yet, so the signals keep the effect they had.
        return;
    }
    notifier_ = new QSocketNotifier(g_signal_socket[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        if (::read(g_signal_socket[1], &number, 1) == 1) {
            emit quit_requested(number);
        }
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kQuitSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

TQuitSignals::~TQuitSignals() {
    struct sigaction action {};
    // The handlers go first; otherwise a late signal would write to a closed descriptor.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kQuitSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    // Deleted before its descriptor is closed, so it does not watch a dead one.
    delete notifier_;
    for (int& fd : g_signal_socket) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

#else

// Windows ends a program through its session, which the main window hears of.
TQuitSignals::TQuitSignals(QObject* parent) : QObject(parent) {}
TQuitSignals::~TQuitSignals() = default;

#endif

}  // namespace tvl
