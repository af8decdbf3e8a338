// SPDX-License-Identifier: GPL-3.0-or-later
// How Qt reads the language of the environment it is started in: "de" or "en" by the tray
// program's rule over QLocale::system().uiLanguages(), then that list.
#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

#include "ui/Language.h"

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    const QStringList languages = QLocale::system().uiLanguages();
    std::printf("%s %s\n", tvl::german_interface(languages) ? "de" : "en",
                languages.join(QLatin1Char(',')).toUtf8().constData());
    return 0;
}
