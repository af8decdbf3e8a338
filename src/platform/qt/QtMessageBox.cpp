#include "QtMessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <algorithm>

#include "Taskbar.h"
#include "platform/Ansi.h"

namespace tvl {

TQtMessageBox::TQtMessageBox(QObject* parent) : QObject(parent) {}

TQtMessageBox::~TQtMessageBox() {
    for (auto& open : open_) {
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
    auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::NoIcon,
                                QCoreApplication::applicationName(),
                                QString::fromStdString(utf8_from_ansi(text)), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    skip_taskbar_on_show(*box);
    open_.push_back({error, text, box});
    connect(box, &QObject::destroyed, this, [this, box] {
        std::erase_if(open_, [box](const TOpenBox& open) { return open.box == box || !open.box; });
    });
    box->open();
}

}  // namespace tvl
