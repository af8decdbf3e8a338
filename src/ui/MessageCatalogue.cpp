// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageCatalogue.h"

#include <QCoreApplication>
#include <iterator>

#include "platform/Ansi.h"
#include "platform/Messages.h"

namespace tvl {
namespace {

// Each text exactly as the libraries name it; lupdate reads them from here.
constexpr const char* kContext = "tvl::Messages";
// The macro leaves only its second argument in the array, so each element is a plain pointer to
// the German source text; nothing is translated when the table is built. The context is repeated
// as a literal because lupdate scans the source text, and it has to equal kContext or the lookup
// in fill_message_catalogue finds nothing. The German text is itself the lookup key: changing one
// character here detaches the entry from its translation. Singular and plural are separate
// entries, as with "%1 Sitzung" and "%1 Sitzungen", since the lookup passes no number. Both
// functions below walk the whole array, so a new entry needs no other registration here.
constexpr const char* kMessages[] = {
    // text-file and conversion errors
    QT_TRANSLATE_NOOP("tvl::Messages", "Datei nicht gefunden"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Ungültiger Dateiname"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Zu viele Dateien geöffnet"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Dateizugriff verweigert"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Lesen nach Dateiende (EOF)"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Kapazität der Diskette/Festplatte erschöpft"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Ungültige numerische Eingabe"),
    QT_TRANSLATE_NOOP("tvl::Messages", "I/O-Fehler %1"),
    QT_TRANSLATE_NOOP("tvl::Messages",
                      "Die Datei %1 gehört einem anderen Benutzer; Tarvelo liest und schreibt sie "
                      "nicht"),
    QT_TRANSLATE_NOOP("tvl::Messages",
                      "Die Datei %1 ist ein symbolischer Verweis; Tarvelo folgt ihm nicht"),
    // what stands in the way of the log or the checkpoint
    QT_TRANSLATE_NOOP("tvl::Messages",
                      "Die Datei %1 liegt auf einem schreibgeschützten Datenträger"),
    QT_TRANSLATE_NOOP("tvl::Messages", "%1 ist ein Ordner, keine Datei"),
    QT_TRANSLATE_NOOP("tvl::Messages", "%1 ist keine gewöhnliche Datei"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Die Datei %1 ist ein Verweis auf %2, das es nicht gibt"),
    QT_TRANSLATE_NOOP(
        "tvl::Messages",
        "Zugriff verweigert: %1 liegt in einem Ordner, den Tarvelo nicht öffnen darf"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Zugriff verweigert: %1 gehört einem anderen Benutzer"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Zugriff verweigert: %1"),
    QT_TRANSLATE_NOOP("tvl::Messages", "'%1' ist keine gültige Zeit"),
    QT_TRANSLATE_NOOP("tvl::Messages", "'%1' ist kein gültiges Datum"),
    // the checkpoint that stays
    QT_TRANSLATE_NOOP("tvl::Messages", "Konnte %1 nicht löschen!"),
    // the log viewer
    QT_TRANSLATE_NOOP("tvl::Messages", "Es existiert keine Logdate."),
    QT_TRANSLATE_NOOP("tvl::Messages", "Markiert: 00:00:00, 0 Einträge"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Markiert: %1, %2 Eintrag"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Markiert: %1, %2 Einträge"),
    QT_TRANSLATE_NOOP("tvl::Messages", "angefangene Minuten: 0"),
    QT_TRANSLATE_NOOP("tvl::Messages", "angefangene Minuten: %1"),
    // the report's table
    QT_TRANSLATE_NOOP("tvl::Messages", "Zeitraum"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Verbindung"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Sitzungen"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Online"),
    QT_TRANSLATE_NOOP("tvl::Messages", "angefangene Minuten"),
    QT_TRANSLATE_NOOP("tvl::Messages", "längste"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Summe"),
    QT_TRANSLATE_NOOP("tvl::Messages", "länger als 1 MiB"),
    // a log line that does not read
    QT_TRANSLATE_NOOP("tvl::Messages", "Zeile %1: %2"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Zeile %1 „%2“: %3"),
    // the lock and the folders
    QT_TRANSLATE_NOOP("tvl::Messages", "Sperrdatei %1"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Socket-Ordner %1"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Datenordner %1"),
    // the charts
    QT_TRANSLATE_NOOP("tvl::Messages", "(ohne Kommentar)"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Andere"),
    QT_TRANSLATE_NOOP("tvl::Messages", "%1 Sitzung"),
    QT_TRANSLATE_NOOP("tvl::Messages", "%1 Sitzungen"),
    QT_TRANSLATE_NOOP("tvl::Messages", "zusammen"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Online-Zeit nach Tag"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Online-Zeit nach Woche"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Online-Zeit nach Monat"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Online-Zeit nach Jahr"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Online-Zeit nach Verbindung"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Online-Zeit nach Abrechnungszyklus"),
    QT_TRANSLATE_NOOP("tvl::Messages", "%1 bis %2"),
    QT_TRANSLATE_NOOP("tvl::Messages", "ab %1"),
    QT_TRANSLATE_NOOP("tvl::Messages", "bis %1"),
    QT_TRANSLATE_NOOP("tvl::Messages", "das ganze Log"),
    // the hour budget
    QT_TRANSLATE_NOOP(
        "tvl::Messages",
        "Ungültiges Stundenbudget '%1' (erlaubt sind etwa 40, 40h, 40:30 oder 40,5h)"),
    QT_TRANSLATE_NOOP("tvl::Messages",
                      "Ungültiger Zyklusbeginn '%1' (erlaubt ist ein Tag von 1 bis 28)"),
    QT_TRANSLATE_NOOP("tvl::Messages",
                      "Ungültige Warnschwellen '%1' (erlaubt sind Prozente von 1 "
                      "bis 100, etwa 80,90,100)"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Ungültiges Verbindungsmuster '%1'"),
    QT_TRANSLATE_NOOP("tvl::Messages", "%1, [budget]: %2"),
    QT_TRANSLATE_NOOP("tvl::Messages", "%1 von %2 h, noch %3 h bis %4"),
    QT_TRANSLATE_NOOP("tvl::Messages", "ab dem zweiten Tag des Zyklus"),
    QT_TRANSLATE_NOOP("tvl::Messages", "reicht bis Zyklusende"),
    QT_TRANSLATE_NOOP("tvl::Messages", "aufgebraucht am %1"),
    QT_TRANSLATE_NOOP("tvl::Messages", "aufgebraucht"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Zyklus: %1 bis %2"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Verbraucht: %1 von %2 h (%3 %)"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Übrig: %1 h"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Prognose: %1"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Stundenbudget aufgebraucht"),
    QT_TRANSLATE_NOOP("tvl::Messages", "%1 % des Stundenbudgets verbraucht"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Konnte %1 nicht schreiben: %2"),
    // the settings file
    QT_TRANSLATE_NOOP("tvl::Messages", "Konnte %1 nicht lesen: %2"),
    QT_TRANSLATE_NOOP("tvl::Messages", "Konnte %1 nicht sperren: %2"),
    QT_TRANSLATE_NOOP("tvl::Messages",
                      "Die Einstellungen %1 sind keine gewöhnliche Datei; Tarvelo liest sie nicht"),
    QT_TRANSLATE_NOOP("tvl::Messages",
                      "Die Einstellungen %1 sind größer als 64 KiB; Tarvelo liest sie nicht"),
};

}  // namespace

// Returns the source texts in table order, untranslated whatever translator is installed, as a new
// list on each call.
QStringList library_messages() {
    QStringList texts;
    for (const char* text : kMessages) {
        // The literals are decoded as UTF-8 because of their umlauts: "ü" is the two bytes C3 BC,
        // which a Latin-1 reading would turn into two wrong characters.
        texts.append(QString::fromUtf8(text));
    }
    return texts;
}

// Takes a snapshot: each text is looked up once and the result stored, so a translator installed
// later has no effect until this runs again. That is why load_translations installs its translator
// first and calls this last.
void fill_message_catalogue() {
    // Entries are only added below, not removed, so the old ones have to go first. Otherwise,
    // after a change from English to German, the lookups would return the source texts, nothing
    // would be stored over the English entries, and they would remain.
    clear_message_texts();
    for (const char* text : kMessages) {
        // Qt searches the installed translators for this context and source text, and hands back
        // the source text itself when none of them has it.
        const QString shown = QCoreApplication::translate(kContext, text);
        // An unchanged text therefore counts as not translated and is left out. Storing it would
        // put German over the English built into the libraries when tarvelo_en.qm is missing. A
        // translation spelled like its source, as "Online" might be, is skipped too. The
        // comparison is between decoded strings, by content and not by pointer.
        if (shown != QString::fromUtf8(text)) {
            // Key and translation both pass from UTF-8 through ansi_from_utf8, so the two sides of
            // an entry share one encoding. Placeholders such as %1 are stored unfilled, so a
            // translation has to carry them as well.
            set_message_text(ansi_from_utf8(text), ansi_from_utf8(shown.toStdString()));
        }
    }
}

}  // namespace tvl
