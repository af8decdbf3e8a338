#include "QtMessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <algorithm>

#include "Taskbar.h"
#include "platform/Ansi.h"

namespace tvl {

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
    auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::NoIcon,
                                QCoreApplication::applicationName(),
                                QString::fromStdString(utf8_from_ansi(text)), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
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
    // would make the box modal to its parent only, and it has none.)
    box->show();
}

}  // namespace tvl
