// SPDX-License-Identifier: GPL-3.0-or-later
#include "Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "MessageCatalogue.h"
#include "platform/Texts.h"

namespace tvl {

// Only the first entry decides: {"en-US", "de-DE"} gives English although German is also listed.
bool german_interface(const QStringList& ui_languages) {
    // "de", "de-DE", "de-AT", "de_CH"...
    if (ui_languages.isEmpty()) {
        // No listed language means English; first() must not be called on an empty list.
        return false;
    }
    const QString& first = ui_languages.first();
    // The separator belongs to the prefix so that longer codes stay out: "DE_at" matches, "den-CA"
    // does not.
    return first.compare(QLatin1String("de"), Qt::CaseInsensitive) == 0 ||
           first.startsWith(QLatin1String("de-"), Qt::CaseInsensitive) ||
           first.startsWith(QLatin1String("de_"), Qt::CaseInsensitive);
}

bool german_interface() {
    // The rule of the programs without Qt, so that tvl, tvl-service and the tray program always
    // speak one language; it reads the environment as QLocale::system().uiLanguages() does.
    return german_interface_from_environment();
}

QTranslator* load_translations(QCoreApplication& app, bool german, const QStringList& folders) {
    auto* translator = new QTranslator(&app);
    bool loaded = false;
    if (german) {
        loaded = translator->load(QStringLiteral("qtbase_de"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    } else {
        for (const QString& folder : folders) {
            if (translator->load(QStringLiteral("tarvelo_en"), folder)) {
                loaded = true;
                break;
            }
        }
    }
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        translator = nullptr;
    }
    // The libraries' English is built in: it holds where tarvelo_en.qm is missing.
    use_english_texts(!german);
    fill_message_catalogue();
    return translator;
}

QStringList translation_folders() {
    // Needs an existing application object.
    const QString program_folder = QCoreApplication::applicationDirPath();
    return {program_folder, QDir::cleanPath(program_folder + QLatin1Char('/') +
                                            QStringLiteral(TVL_TRANSLATIONS_FROM_PROGRAM))};
}

QTranslator* load_translations(QCoreApplication& app) {
    return load_translations(app, german_interface(), translation_folders());
}

}  // namespace tvl
