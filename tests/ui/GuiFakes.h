// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QRect>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "platform/RasApi.h"
#include "platform/qt/DesktopNotifier.h"
#include "platform/qt/NotificationIcon.h"
#include "platform/qt/TrayHosts.h"

namespace tvl::test {

// A notification area the test controls: whether it exists, and what was put into it.
class TFakeTray final : public TNotificationIcon {
public:
    bool present = true;
    int adds = 0;
    // How many widgets the application had at the first add.
    qsizetype widgets_at_first_add = -1;
    int removes = 0;
    bool shown = false;
    QIcon icon;
    QString tip;
    QMenu* menu = nullptr;

    // The notification area comes or goes.
    void set_present(bool now) {
        present = now;
        emit availability_changed(now);
    }

    bool available() const override { return present; }
    void set_menu(QMenu* new_menu) override { menu = new_menu; }
    void add(const QIcon& new_icon, const QString& new_tip) override {
        if (adds++ == 0) {
            widgets_at_first_add = QApplication::allWidgets().size();
        }
        shown = true;
        modify(new_icon, new_tip);
    }
    void modify(const QIcon& new_icon, const QString& new_tip) override {
        icon = new_icon;
        tip = new_tip;
    }
    void remove() override {
        ++removes;
        shown = false;
    }
    void press(TTrayMouse message) { emit mouse(message); }
};

// The desktop notifications given, in order: summary and body.
class TRecordingNotifier final : public TQtNotifier {
public:
    std::vector<std::pair<QString, QString>> notices;
    void notify(const QString& summary, const QString& body) override {
        notices.emplace_back(summary, body);
    }
};

// The desktop's notification areas as the test sets them.
class TFakeTrayHosts final : public TTrayHosts {
public:
    struct TState {
        bool settled = true;
        bool status_notifier = false;
        bool xembed = false;
    };
    TState state;

    void set(const TState& now) {
        state = now;
        emit changed();
    }
    bool settled() const override { return state.settled; }
    bool status_notifier() const override { return state.status_notifier; }
    bool xembed() const override { return state.xembed; }
};

// One connection up under a name, or none.
class TSwitchRasApi final : public TRasApi {
public:
    std::optional<std::string> up;
    uint32_t enum_connections(TRasConn& buffer, uint32_t& size, uint32_t& connections) override {
        return answer_enumeration(up ? 1 : 0, up.value_or(""), buffer, size, connections);
    }
};

inline bool same_picture(const QIcon& a, const QIcon& b) {
    return !a.isNull() && a.pixmap(16).toImage() == b.pixmap(16).toImage() &&
           a.pixmap(32).toImage() == b.pixmap(32).toImage();
}

// Where a widget, drawn on white, has ink: the pixels clearly darker than the ground.
inline QRect drawn_ink(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    widget.render(&image);
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 160) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// The message boxes open right now.
inline std::vector<QMessageBox*> open_boxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

}  // namespace tvl::test
