// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClockPanel.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace tvl {
namespace {

// The characters a duration is made of. Their joint ink fixes the baseline, so that it does not
// move with the digits shown.
const QString kDigits = QStringLiteral("0123456789:");
// Below this the clock would not read; it is then drawn cut rather than smaller.
constexpr int kSmallestPixelSize = 8;

int pixel_size(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// The joint ink of the digits and the text, relative to the baseline's start.
QRect ink_of(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    return metrics.tightBoundingRect(kDigits).united(metrics.tightBoundingRect(text));
}

}  // namespace

TClockPanel::TClockPanel(QWidget* parent) : QLabel(parent) {}

QFont TClockPanel::shown_font() const {
    const QRect area = contentsRect();
    const auto fits = [&](const QFont& font) {
        return ink_of(font, text()).height() <= area.height() &&
               QFontMetrics(font).horizontalAdvance(text()) <= area.width();
    };
    QFont font = this->font();
    for (int size = pixel_size(font); size > kSmallestPixelSize && !fits(font);) {
        font.setPixelSize(--size);
    }
    return font;
}

QPoint TClockPanel::text_origin(const QFont& font) const {
    const QRect area = contentsRect();
    const QRect ink = ink_of(font, text());
    // Across by the advance, as the label would; up and down by the ink.
    const int width = QFontMetrics(font).horizontalAdvance(text());
    const int x = area.left() + (area.width() - width) / 2;
    const int y = area.top() + (area.height() - ink.height()) / 2 - ink.top();
    return {x, y};
}

QRect TClockPanel::ink_rect() const {
    const QFont font = shown_font();
    return QFontMetrics(font).tightBoundingRect(text()).translated(text_origin(font));
}

void TClockPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QFont font = shown_font();
    painter.setFont(font);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(text_origin(font), text());
}

}  // namespace tvl
