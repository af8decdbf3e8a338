#pragma once

#include <QStringList>

class QCoreApplication;

namespace tvl {

// The one rule for the language the program speaks: German where the first of the user's
// interface languages (QLocale::system().uiLanguages(): LANGUAGE, LC_ALL, LC_MESSAGES, LANG) is
// German, else English.
bool german_interface(const QStringList& ui_languages);
bool german_interface();

// Where the rule says German, Qt's own texts (the command line's errors and help lines) come from
// Qt's German translation, qtbase_de.qm of Qt's translations folder; where that is missing they
// stay English. The translation lives as long as app. Whether it was loaded.
bool load_qt_translation(QCoreApplication& app);

}  // namespace tvl
