// SPDX-License-Identifier: GPL-3.0-or-later
#include "uInfoForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "ProgramIcons.h"
#include "platform/Version.h"
#include "platform/qt/Taskbar.h"
#include "ui_uInfoForm.h"

namespace tvl {
namespace {

const QSize kClientSize(298, 213);
// The ground the icon picture was drawn on.
const QColor kIconGround(0xC0, 0xC0, 0xC0);

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TAboutBox>()) {
    ui->setupUi(this);
    setFixedSize(kClientSize);
    // No picture in the title bar: an empty one, so the application's does not stand in.
    QPixmap nothing(16, 16);
    nothing.fill(Qt::transparent);
    setWindowIcon(QIcon(nothing));

    QFont window_font = font();
    window_font.setFamilies({QStringLiteral("MS Sans Serif"), window_font.family()});
    window_font.setPointSize(8);
    setFont(window_font);

    QPalette ground = ui->ProgramIcon->palette();
    ground.setColor(QPalette::Window, kIconGround);
    ui->ProgramIcon->setPalette(ground);
    ui->ProgramIcon->setPixmap(program_icon_picture(kMainIcon));
    ui->Version->setText(QStringLiteral("v" TVL_VERSION));
    // The labels size themselves to their text.
    for (QLabel* label : {ui->ProductName, ui->Version, ui->Copyright, ui->Comments}) {
        label->adjustSize();
    }
    connect(ui->OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::OKButtonClick() {
    hide();
}

void TAboutBox::showEvent(QShowEvent* event) {
    if (!placed_) {
        // Centred the first time; afterwards it reopens where it was left.
        placed_ = true;
        if (const QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TAboutBox::FormShow() {
    skip_taskbar(*this);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // Escape would reject the dialog; here no button answers it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tvl
