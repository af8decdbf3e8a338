// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QLabel>

namespace tvl {

// The big clock pJetzt: a flat panel whose digits are placed by their ink, not by their line.
// A label centres the font's whole line (ascent and descent), and the clock's tall line is
// higher than the panel, so the digits' tops would be cut; here the ink of the digits is
// centred, and where it cannot fit at the panel's font, the font is made smaller until it does.
class TClockPanel final : public QLabel {
    Q_OBJECT
public:
    explicit TClockPanel(QWidget* parent = nullptr);

    // The font the text is drawn in: the panel's own, or a smaller one where that does not fit.
    QFont shown_font() const;
    // Where the text's ink lies in the panel, drawn in shown_font().
    QRect ink_rect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The baseline's start for the text in font.
    QPoint text_origin(const QFont& font) const;
};

}  // namespace tvl
