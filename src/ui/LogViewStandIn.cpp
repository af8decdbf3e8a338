/*
 * A bare top-level window with a fixed caption and size that asks to be kept off the taskbar when
 * the program shows it.
 */
#include "LogViewStandIn.h"

#include <QShowEvent>

#include "platform/qt/Taskbar.h"

namespace tvl {

TLogViewStandIn::TLogViewStandIn(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("LogView"));
    setWindowTitle(QStringLiteral("Logdatei-Betrachter"));
    resize(678, 491);
}

void TLogViewStandIn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as after minimizing, and need no
    // second request.
    if (!event->spontaneous()) {
        skip_taskbar(*this);
    }
}

}  // namespace tvl
