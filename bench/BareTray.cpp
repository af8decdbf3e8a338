// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the tray program's start: a Qt program that shows a tray icon and waits.
#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QSystemTrayIcon icon(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    icon.setToolTip(QStringLiteral("bare"));
    icon.show();
    return app.exec();
}
