// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtMessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <algorithm>

#include "Taskbar.h"
#include "platform/Ansi.h"

namespace tvl {
namespace {

// A window of the program that is shown, the active one first: the box's owner. Boxes are left
// out: one box closed would take the boxes it owns with it. So are windows the window manager
// does not manage, the tray icon's among them.
QWidget* shown_program_window() {
    const auto owns = [](QWidget* window) {
        return window != nullptr && window->isVisible() && !window->isMinimized() &&
               (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog) &&
               !window->windowFlags().testFlag(Qt::BypassWindowManagerHint) &&
               qobject_cast<QMessageBox*>(window) == nullptr;
    };
    if (QWidget* active = QApplication::activeWindow(); owns(active)) {
        return active;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto shown = std::find_if(windows.begin(), windows.end(), owns);
    return shown != windows.end() ? *shown : nullptr;
}

void bring_back(QWidget& box) {
    box.setWindowState((box.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    box.show();
    box.raise();
    box.activateWindow();
}

}  // namespace

TQtMessageBox::TQtMessageBox(QObject* parent) : QObject(parent) {}

TQtMessageBox::~TQtMessageBox() {
    // Each deletion reports back into open_, so the list is taken out of its way first.
    const std::vector<TOpenBox> boxes = std::move(open_);
    open_.clear();
    for (const TOpenBox& open : boxes) {
        delete open.box.data();
    }
}

void TQtMessageBox::show_message(const std::string& text) {
    open_box(false, text);
}

void TQtMessageBox::show_error(const std::string& text) {
    open_box(true, text);
}

void TQtMessageBox::open_box(bool error, const std::string& text) {
    const auto same = [&](const TOpenBox& open) {
        return open.error == error && open.text == text;
    };
    if (std::any_of(open_.begin(), open_.end(), same)) {
        return;
    }
    // With a parent the box is transient for it; the parent also deletes a box still open when
    // it goes itself.
    auto* box = new QMessageBox(
        error ? QMessageBox::Critical : QMessageBox::NoIcon, QCoreApplication::applicationName(),
        QString::fromStdString(utf8_from_ansi(text)), QMessageBox::Ok, shown_program_window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->installEventFilter(this);
    box->setWindowModality(Qt::ApplicationModal);
    skip_taskbar_on_show(*box);
    open_.push_back({error, text, box});
    // Closed, the text may come again at once, even before the box is deleted.
    const auto forget = [this, box] {
        std::erase_if(open_, [box](const TOpenBox& open) { return open.box == box || !open.box; });
    };
    connect(box, &QDialog::finished, this, forget);
    connect(box, &QObject::destroyed, this, forget);
    // show(), not exec(): the caller, the clock's tick among them, returns at once. (open()
    // would make the box modal to its parent only.)
    box->show();
}

// Window managers minimise what Qt's hints ask them not to; a minimised box, with no taskbar
// button and the program blocked behind it, could not be reached any more.
bool TQtMessageBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
        auto* box = static_cast<QWidget*>(watched);
        if (box->isMinimized()) {
            bring_back(*box);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tvl
