// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the window tests: one application object on the offscreen platform for all of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <cstdlib>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt warns on every run without a private runtime folder; the lock files go there too.
    char runtime[] = "/tmp/tvl-gui-tests-XXXXXX";
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && ::mkdtemp(runtime) != nullptr) {
        qputenv("XDG_RUNTIME_DIR", QByteArray(runtime));
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvelo"));
    app.setQuitOnLastWindowClosed(false);
    const int result = RUN_ALL_TESTS();
    if (qEnvironmentVariable("XDG_RUNTIME_DIR") == QLatin1String(runtime)) {
        QDir(QString::fromLatin1(runtime)).removeRecursively();
    }
    return result;
}
