// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotificationIcon.h"

#include <QMenu>
#include <QTimer>

#include "TrayHosts.h"

#ifdef TVL_HAVE_TRAY_HOSTS
#include "DesktopTrayHosts.h"
#endif

namespace tvl {
namespace {

// Keeps one tray icon in step with a notification area that may come and go. The hosts object,
// where there is one, reports changes; hosts_changed() compares them with the last known state and
// signals only real differences. add() does nothing until an area is available, then fixes the
// kind of host for good and builds a fresh icon, so the caller adds again when availability
// returns. The menu and the latest balloon are kept meanwhile and handed to the icon once it
// exists.
constexpr std::chrono::milliseconds kBalloonAfterAdd{1000};

}  // namespace

TTrayMouse tray_mouse(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger: return TTrayMouse::left_press;
        case QSystemTrayIcon::Context: return TTrayMouse::right_press;
        // Listed by name and without a default, so that a compiler can warn of a reason left out.
        case QSystemTrayIcon::DoubleClick:
        case QSystemTrayIcon::MiddleClick:
        case QSystemTrayIcon::Unknown: break;
    }
    return TTrayMouse::other;
}

TQtNotificationIcon::TQtNotificationIcon(QObject* parent) : TNotificationIcon(parent) {
#ifdef TVL_HAVE_TRAY_HOSTS
    own_hosts_ = std::make_unique<TDesktopTrayHosts>(QDBusConnection::sessionBus());
    hosts_ = own_hosts_.get();
    connect(hosts_, &TTrayHosts::changed, this, &TQtNotificationIcon::hosts_changed);
#endif
    // The starting point for hosts_changed(): what already holds now is not signalled later as a
    // change.
    was_available_ = available();
    was_settled_ = settled();
}

TQtNotificationIcon::TQtNotificationIcon(TTrayHosts& hosts, QObject* parent)
    : TNotificationIcon(parent), hosts_(&hosts) {
    connect(hosts_, &TTrayHosts::changed, this, &TQtNotificationIcon::hosts_changed);
    was_available_ = available();
    was_settled_ = settled();
}

TQtNotificationIcon::~TQtNotificationIcon() = default;

bool TQtNotificationIcon::available() const {
    if (hosts_ == nullptr) {
        return QSystemTrayIcon::isSystemTrayAvailable();
    }
    // Once add() has chosen, a host of the other kind no longer counts.
    switch (kind_) {
        case TKind::xembed: return hosts_->xembed();
        case TKind::status_notifier: return hosts_->settled() && hosts_->status_notifier();
        case TKind::undecided: break;
    }
    // Qt asks the bus, and waits for the answer, when it chooses: not before the bus has
    // answered us.
    return hosts_->settled() && (hosts_->status_notifier() || hosts_->xembed());
}

bool TQtNotificationIcon::settled() const {
    return hosts_ == nullptr || hosts_->settled();
}

void TQtNotificationIcon::hosts_changed() {
    const bool now = available();
    if (now != was_available_) {
        // Stored before the signal, so that a slot which leads back here does not see the same
        // change twice.
        was_available_ = now;
        emit availability_changed(now);
    }
    if (!was_settled_ && settled()) {
        was_settled_ = true;
        emit became_settled();
    }
}

void TQtNotificationIcon::set_menu(QMenu* menu) {
    menu_ = menu;
    if (icon_ != nullptr) {
        icon_->setContextMenu(menu);
    }
}

void TQtNotificationIcon::add(const QIcon& icon, const QString& tip) {
    if (!available()) {
        return;  // made when a notification area appears
    }
    if (kind_ == TKind::undecided && hosts_ != nullptr) {
        // StatusNotifier wins when both kinds are there. remove() does not undo the choice.
        kind_ = hosts_->status_notifier() ? TKind::status_notifier : TKind::xembed;
    }
    // Deleting null is harmless, so the first add() needs no case of its own.
    delete icon_;
    icon_ = new QSystemTrayIcon(this);
    icon_->setObjectName(QStringLiteral("tray_data"));
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { emit mouse(tray_mouse(reason)); });
    // The picture is set before show(), as Qt has nothing to display for an icon without one.
    modify(icon, tip);
    icon_->show();
    if (pending_balloon_) {
        // Told before there was an icon to tell it by; the tray takes a moment to place it.
        QTimer::singleShot(kBalloonAfterAdd, icon_, [this, balloon = *pending_balloon_] {
            show_balloon(balloon.first, balloon.second);
        });
        pending_balloon_.reset();
    }
}

void TQtNotificationIcon::modify(const QIcon& icon, const QString& tip) {
    if (icon_ != nullptr) {
        icon_->setIcon(icon);
        icon_->setToolTip(tip);
    }
}

void TQtNotificationIcon::show_balloon(const QString& title, const QString& text) {
    if (icon_ == nullptr) {
        pending_balloon_ = {title, text};  // the latest, once the icon is there
        return;
    }
    icon_->showMessage(title, text, QSystemTrayIcon::Information);
}

void TQtNotificationIcon::remove() {
    delete icon_;
    // Null is what modify(), set_menu() and show_balloon() take as having no icon; a balloon told
    // from now on waits for the next add().
    icon_ = nullptr;
}

}  // namespace tvl
