// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/uInfoForm.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "GuiWait.h"
#include "platform/Version.h"
#include "ui/ProgramIcons.h"

namespace tvl {
namespace {

// Checks the about box as a live widget: how it is hidden, where it opens and how its controls are
// laid out. The key helper hands a press and its release straight to the widget with sendEvent,
// which delivers them before it returns, so a test can ask for the visibility at once without
// running an event loop. Each test builds its own box, so no position or visibility carries over.
void press(QWidget& widget, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &down);
    QCoreApplication::sendEvent(&widget, &up);
}

// Escape is tried first, while the box is still open; afterwards each way of closing starts from a
// box shown again.
TEST(InfoFormTest, EnterHidesItAndEscapeDoesNothing) {
    TAboutBox box;
    box.show();
    press(box, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible());
    press(box, Qt::Key_Return);
    EXPECT_FALSE(box.isVisible());

    box.show();
    box.findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    EXPECT_FALSE(box.isVisible());
    box.show();
    EXPECT_TRUE(box.close()) << "the close button hides it";
    EXPECT_FALSE(box.isVisible());
}

TEST(InfoFormTest, CentredTheFirstTimeAndAfterwardsWhereItWasLeft) {
    TAboutBox box;
    box.show();
    const QRect screen = box.screen()->availableGeometry();
    // The distance is the horizontal plus the vertical offset, so one pixel off in both directions
    // gives 2 and still passes; that leaves room for rounding.
    EXPECT_LE((box.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    box.move(30, 40);
    box.hide();
    box.show();
    EXPECT_EQ(box.pos(), QPoint(30, 40));
}

TEST(InfoFormTest, ControlsHaveTheirDesignedPlacesAndTexts) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Info"));
    EXPECT_EQ(box.size(), QSize(298, 213));
    // Equal minimum and maximum sizes mean that the user cannot resize the box.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_FALSE(box.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(box.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(box.windowFlags() & Qt::WindowCloseButtonHint);
    struct Control {
        const char* name;
        QPoint place;
        QSize size;  // empty: sized to its text
        const char* text;
    };
    const Control controls[] = {
        {"Panel1", {8, 8}, {281, 161}, nullptr},
        {"ProgramIcon", {8, 8}, {64, 64}, nullptr},
        {"ProductName", {88, 16}, {}, "Tarvelo"},
        {"Version", {88, 40}, {}, "v" TVL_VERSION},
        {"Copyright", {8, 80}, {}, nullptr},
        {"Comments", {8, 120}, {}, "Protokolliert das DFÜ-Netzwerk von Win9x. "},
        {"OKButton", {111, 180}, {75, 25}, "OK"},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* w = box.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pos(), c.place);
        // A QSize from empty braces is -1 x -1 and so not valid, which skips the fixed size check
        // for that row.
        if (c.size.isValid()) {
            EXPECT_EQ(w->size(), c.size);
        }
        if (auto* label = qobject_cast<QLabel*>(w); label && c.text != nullptr) {
            EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
            EXPECT_EQ(label->size(), label->sizeHint()) << "sized to its text";
        }
    }
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
    EXPECT_TRUE(ok->isDefault());
    auto* icon = box.findChild<QLabel*>(QStringLiteral("ProgramIcon"));
    EXPECT_TRUE(icon->hasScaledContents());
    EXPECT_EQ(icon->pixmap().toImage(), program_icon_picture(kMainIcon).toImage());
    // The label is 64 x 64, so scaled contents draw this picture at twice its size.
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32)) << "the 32 x 32 picture, stretched";
}

}  // namespace
}  // namespace tvl
