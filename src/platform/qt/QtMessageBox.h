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
class TQtMessageBox final : public QObject, public TMessageBox {
    Q_OBJECT
public:
    explicit TQtMessageBox(QObject* parent = nullptr);
    ~TQtMessageBox() override;

    void show_message(const std::string& text) override;
    void show_error(const std::string& text) override;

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
