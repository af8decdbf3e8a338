// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace tvl {

// The one rule for the language the program speaks: German where the first of the user's
// interface languages (as QLocale::system().uiLanguages() lists them) is German, else English.
bool german_interface(const QStringList& ui_languages);
// The same read from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) without Qt, as the
// programs without Qt read it (platform/Texts.h).
bool german_interface();

// The program's texts are written in German. In German, Qt's own texts (the command line's
// errors and help lines) come from Qt's German translation, qtbase_de.qm of Qt's translations
// folder; else the program's English translation, tarvelo_en.qm, is looked for in folders, the
// first one found used. The libraries' message catalogue is filled from what was loaded, on top
// of their English built into the program, which holds without tarvelo_en.qm. The
// translation lives as long as app; the one installed, or none.
QTranslator* load_translations(QCoreApplication& app, bool german, const QStringList& folders);

// Where tarvelo_en.qm lies: beside the program (the build folder, a Windows folder), then the
// installed data folder.
QStringList translation_folders();

// The same for the program itself, in the language the rule chooses.
QTranslator* load_translations(QCoreApplication& app);

}  // namespace tvl
