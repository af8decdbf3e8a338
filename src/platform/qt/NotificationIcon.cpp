#include "NotificationIcon.h"

namespace tvl {

TTrayMouse tray_mouse(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger: return TTrayMouse::left_press;
        case QSystemTrayIcon::Context: return TTrayMouse::right_press;
        case QSystemTrayIcon::DoubleClick:
        case QSystemTrayIcon::MiddleClick:
        case QSystemTrayIcon::Unknown: break;
    }
    return TTrayMouse::other;
}

TQtNotificationIcon::TQtNotificationIcon(QObject* parent)
    : TNotificationIcon(parent), icon_(new QSystemTrayIcon(this)) {
    icon_->setObjectName(QStringLiteral("tray_data"));
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { emit mouse(tray_mouse(reason)); });
}

bool TQtNotificationIcon::available() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TQtNotificationIcon::add(const QIcon& icon, const QString& tip) {
    modify(icon, tip);
    // Where no notification area exists yet, Qt puts the icon there once one appears.
    icon_->show();
}

void TQtNotificationIcon::modify(const QIcon& icon, const QString& tip) {
    icon_->setIcon(icon);
    icon_->setToolTip(tip);
}

void TQtNotificationIcon::remove() {
    icon_->hide();
}

}  // namespace tvl
