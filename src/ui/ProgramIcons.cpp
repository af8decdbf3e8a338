// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramIcons.h"

#include <QGuiApplication>
#include <QString>

// The resources live in this static library; they have to be registered by hand.
static void init_program_resources() {
    Q_INIT_RESOURCE(tvl);
}

namespace tvl {
namespace {

QString group_name(int index) {
    switch (index) {
        case kIconActive:
        case kMainIcon:  // the same pictures as the active icon
            return QStringLiteral("Z_AKTIV");
        case kIconIdle: return QStringLiteral("Z_NICHT_AKTIV");
        default: return {};
    }
}

QString picture_path(int index, int size) {
    init_program_resources();
    return QStringLiteral(":/icons/%1_%2.png").arg(group_name(index)).arg(size);
}

}  // namespace

QIcon program_icon(int index) {
    if (group_name(index).isEmpty()) {
        return {};
    }
    QIcon icon;
    icon.addFile(picture_path(index, 16), QSize(16, 16));
    icon.addFile(picture_path(index, 32), QSize(32, 32));
    return icon;
}

void use_program_icon_for_all_windows() {
    QGuiApplication::setWindowIcon(program_icon(kMainIcon));
}

QPixmap program_icon_picture(int index) {
    return group_name(index).isEmpty() ? QPixmap() : QPixmap(picture_path(index, 32));
}

}  // namespace tvl
