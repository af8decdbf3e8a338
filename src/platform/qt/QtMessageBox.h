// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

class QMessageBox;

namespace tvl {

// The program's boxes as Qt message boxes: captioned with the application's name, one OK
// button, modal for the whole program but opened without blocking the caller, so the clock
// ticks on under them. A box whose text is already open is not opened again: the tick would
// otherwise stack one report a second.
// While a box is open it blocks every other window of the program, so it must never get lost:
// it is transient for a shown window of the program, which keeps it above that window, and a
// box that the window manager minimises comes back at once.
class TQtMessageBox final : public QObject, public TMessageBox {
    Q_OBJECT
public:
    explicit TQtMessageBox(QObject* parent = nullptr);
    ~TQtMessageBox() override;

    void show_message(const std::string& text) override;
    void show_error(const std::string& text) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TOpenBox {
        bool error;
        std::string text;
        QPointer<QMessageBox> box;
    };
    void open_box(bool error, const std::string& text);

    std::vector<TOpenBox> open_;
};

}  // namespace tvl
