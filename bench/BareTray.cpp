// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the tray program's start: a Qt program that shows a tray icon and waits.
// With --tick it also runs the tray program's 990 ms precise timer, doing nothing on it: the
// yardstick of what the hidden tray program's ticks cost beyond Qt's own wakes.
#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QSystemTrayIcon icon(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    icon.setToolTip(QStringLiteral("bare"));
    icon.show();
    QTimer tick;
    if (app.arguments().contains(QStringLiteral("--tick"))) {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(990);
        QObject::connect(&tick, &QTimer::timeout, [] {});
        tick.start();
    }
    return app.exec();
}
