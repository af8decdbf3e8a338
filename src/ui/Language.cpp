#include "Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tvl {

bool german_interface(const QStringList& ui_languages) {
    // "de", "de-DE", "de-AT", "de_CH"...
    if (ui_languages.isEmpty()) {
        return false;
    }
    const QString& first = ui_languages.first();
    return first.compare(QLatin1String("de"), Qt::CaseInsensitive) == 0 ||
           first.startsWith(QLatin1String("de-"), Qt::CaseInsensitive) ||
           first.startsWith(QLatin1String("de_"), Qt::CaseInsensitive);
}

bool german_interface() {
    return german_interface(QLocale::system().uiLanguages());
}

bool load_qt_translation(QCoreApplication& app) {
    if (!german_interface()) {
        return false;
    }
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_de"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace tvl
