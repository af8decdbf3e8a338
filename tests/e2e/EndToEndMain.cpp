// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the end-to-end tests. The test plays a panel's part over D-Bus, and QtDBus wants an
// application object: made before the tests, and gone again before the program's statics.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    const QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
