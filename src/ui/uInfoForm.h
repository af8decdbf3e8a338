// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TAboutBox;
}

namespace tvl {

// The info window: the program's name, version and description. Created hidden at start-up and
// kept; "OK", Enter and the close button only hide it. Escape does nothing.
class TAboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();

    std::unique_ptr<Ui::TAboutBox> ui;
    bool placed_ = false;
};

}  // namespace tvl
