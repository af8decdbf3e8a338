// SPDX-License-Identifier: GPL-3.0-or-later
#include "BudgetCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <map>
#include <string>

#include "log/Budget.h"
#include "log/Errors.h"
#include "log/PeriodTotals.h"
#include "platform/Ansi.h"
#include "platform/Messages.h"
#include "platform/SettingsFile.h"
#include "session/BudgetWatch.h"

#ifdef TVL_HAVE_SERVICE
#include "service/Status.h"
#endif

namespace tvl {

// The budget command's own texts.
struct TBudgetCommand {
    // Gives the struct a static tr() with the translation context tvl::TBudgetCommand, so the free
    // functions below can translate without a QObject.
    Q_DECLARE_TR_FUNCTIONS(tvl::TBudgetCommand)
};

namespace {

// One line on err: "tvl: " and a message of the libraries.
int say(std::ostream& err, const std::string& ansi_message, int status) {
    // The libraries' messages are in the ANSI code page and the terminal gets UTF-8. The status is
    // passed through, so a caller can report and return in one statement.
    err << "tvl: " << utf8_from_ansi(ansi_message) << '\n';
    return status;
}

// The cycle's use now, with the session of the program that holds the log, if one runs.
TBudgetUse use_now(const std::string& log_file, const TBudgetSettings& budget,
                   const TCommandLineContext& context) {
    // The callback holds log_file by reference, which lasts because totals does not outlive this
    // call.
    TPeriodTotals totals([&log_file] { return log_file; }, context.settings, context.clock);
    // Cycle and patterns must be set before budget_use_of() works with the totals, as they decide
    // which days and which sessions count.
    totals.set_billing_cycle(budget.cycle_start, comment_patterns(budget.connections));
    // Without an answer from a holder this stays the idle state: not running and all seconds 0.
    TSessionState state;
#ifdef TVL_HAVE_SERVICE
    if (const std::optional<TSessionState> asked = ask_holder(log_file)) {
        state = *asked;
    }
#endif
    return budget_use_of(budget, state, totals, context.clock);
}

// Serves both the plain "tvl budget" and the end of a change, so it reads the settings file itself
// instead of taking values from the caller. A bad setting gives kBadOptions, a log that cannot be
// read kFailed.
int show_budget(const std::string& settings_file, bool json, const TCommandLineContext& context,
                std::ostream& out, std::ostream& err) {
    const TBudgetReading reading = configured_budget(settings_file);
    if (!reading.error.empty()) {
        return say(err, reading.error, kBadOptions);
    }
    // No budget is a valid answer and not an error: JSON readers get the literal null, people a
    // hint how to set one, and the status is kAnswered both times.
    if (reading.settings.seconds <= 0) {
        if (json) {
            out << "null\n";
        } else {
            out << TBudgetCommand::tr("Kein Stundenbudget gesetzt; tvl budget 40h setzt eines.")
                       .toStdString()
                << '\n';
        }
        return kAnswered;
    }
    const std::string log_file = path_beside_program(context.location.base, "log");
    try {
        // The use is worked out before the first byte goes to out, so a failure leaves out empty
        // and only err gets a line. The text form comes in ANSI and is converted; the JSON is
        // written as it is.
        const TBudgetUse use = use_now(log_file, reading.settings, context);
        out << (json ? budget_json(use) + "\n"
                     : utf8_from_ansi(budget_lines(use, context.settings)));
    } catch (const Exception& error) {
        return say(err, error.message(), kFailed);
    }
    // A stream that refused the write turns the answer into a failure, so a script does not take
    // missing output for a result.
    return out ? kAnswered : kFailed;
}

}  // namespace

// Works in three stages: parse and check the options, then either show the budget or check all new
// values together, and only then write the file, tell the holder and show the result. Each return
// before the writing leaves the file as it was.
int run_budget(const QStringList& arguments, const TCommandLineContext& context, std::ostream& out,
               std::ostream& err) {
    QCommandLineParser parser;
    parser.setApplicationDescription(TBudgetCommand::tr(
        "Das Stundenbudget je Abrechnungszyklus: zeigen, setzen (STUNDEN wie 40, 40h, 40:30 "
        "oder 40,5h) oder mit off abschalten. Bei 80, 90 und 100 % meldet sich Tarvelo."));
    parser.addHelpOption();
    const QCommandLineOption cycle_start(
        QStringLiteral("cycle-start"),
        TBudgetCommand::tr("Erster Tag des Zyklus im Monat, 1 bis 28 (Vorgabe 1)."),
        TBudgetCommand::tr("tag"));
    const QCommandLineOption connection(
        QStringLiteral("connection"),
        TBudgetCommand::tr("Nur Sitzungen zählen, deren Kommentar dem MUSTER entspricht (wie "
                           "Firma*); mehrfach möglich, * zählt wieder alle."),
        TBudgetCommand::tr("muster"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    TBudgetCommand::tr("Ausgabe: text (Vorgabe) oder json."),
                                    TBudgetCommand::tr("form"), QStringLiteral("text"));
    parser.addOptions({cycle_start, connection, format});
    parser.addPositionalArgument(QStringLiteral("stunden"),
                                 TBudgetCommand::tr("Das Budget je Zyklus, oder off."),
                                 QStringLiteral("[stunden|off]"));
    const auto bad_options = [&](const QString& error) {
        err << "tvl: " << error.toStdString() << '\n' << parser.helpText().toStdString();
        return kBadOptions;
    };
    // parse() only reports a bad command line, where process() would print and end the program
    // itself; that is why help and errors are handled by hand here.
    if (!parser.parse(arguments)) {
        return bad_options(parser.errorText());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText().toStdString() << '\n'
            << TBudgetCommand::tr(
                   "Beispiel:\n"
                   "  tvl budget 40h --cycle-start 15 --connection 'Firma*'\n"
                   "  tvl budget --format json\n")
                   .toStdString();
        return kAnswered;
    }
    const QStringList positional = parser.positionalArguments();
    // One value for the hours is all the command takes: "tvl budget 40h 50h" is refused with 50h
    // named as the unknown argument.
    if (positional.size() > 1) {
        return bad_options(TBudgetCommand::tr("Unbekanntes Argument '%1'.").arg(positional.at(1)));
    }
    // Checked for a change too, since the new budget is shown in this form at the end; a wrong
    // form must stop the command before the file is touched.
    const QString form = parser.value(format);
    if (form != QLatin1String("text") && form != QLatin1String("json")) {
        return bad_options(TBudgetCommand::tr("Unbekannte Ausgabe '%1'.").arg(form));
    }
    const std::string settings_file = settings_file_of(context.folders);
    if (positional.isEmpty() && !parser.isSet(cycle_start) && !parser.isSet(connection)) {
        return show_budget(settings_file, form == QLatin1String("json"), context, out, err);
    }

    // Every value is checked, with what the file holds besides, before anything is written.
    std::map<std::string, std::string> values = settings_section(settings_file, "budget");
    // Three cases: no value means that no hours were given and the key in the file stays, an empty
    // text removes the key, any other text replaces it.
    std::optional<QString> hours;  // empty: off
    if (!positional.isEmpty()) {
        const std::string given = positional.first().toStdString();
        if (positional.first() == QLatin1String("off")) {
            hours = QString();
            values.erase("hours");
        } else if (const auto seconds = read_budget_hours(given)) {
            // The file gets the text made from the parsed seconds, not the text as typed, so the
            // different ways to write the same hours end up in one form.
            hours = QString::fromStdString(budget_hours_text(*seconds));
            values["hours"] = hours->toStdString();
        } else {
            return say(err, bad_budget_value("hours", given), kBadOptions);
        }
    }
    std::optional<int> day;
    if (parser.isSet(cycle_start)) {
        const std::string given = parser.value(cycle_start).toStdString();
        day = read_cycle_start(given);
        if (!day) {
            return say(err, bad_budget_value("cycle_start", given), kBadOptions);
        }
        values["cycle_start"] = std::to_string(*day);
    }
    QStringList patterns;
    for (const QString& pattern : parser.values(connection)) {
        // A pattern of blanks only is refused; any other is kept as given, its outer blanks
        // included.
        if (pattern.trimmed().isEmpty()) {
            return say(err, bad_budget_value("connections", pattern.toStdString()), kBadOptions);
        }
        patterns.append(pattern);
    }
    // The new patterns replace the old list as a whole. The old entry leaves the map so that it is
    // not judged along with the new values, where a bad one could prevent its own replacement.
    if (!patterns.isEmpty()) {
        values.erase("connections");  // a list of plain texts: nothing in it to check
    }
    // Also finds faults in keys this call does not set: with only the hours given, an unreadable
    // cycle_start already in the file stops the change here.
    if (const TBudgetReading whole = budget_of(values, settings_file); !whole.error.empty()) {
        return say(err, whole.error, kBadOptions);
    }

    // QSettings keeps the file's other sections and keys, and replaces the file at once.
    QDir().mkpath(QFileInfo(QFile::decodeName(QByteArray::fromStdString(settings_file))).path());
    {
        QSettings file(QFile::decodeName(QByteArray::fromStdString(settings_file)),
                       QSettings::IniFormat);
        file.beginGroup(QStringLiteral("budget"));
        if (hours && hours->isEmpty()) {
            file.remove(QStringLiteral("hours"));
        } else if (hours) {
            file.setValue(QStringLiteral("hours"), *hours);
        }
        if (day) {
            file.setValue(QStringLiteral("cycle_start"), *day);
        }
        if (!patterns.isEmpty()) {
            file.setValue(QStringLiteral("connections"), patterns);
        }
        file.endGroup();
        // Writes now instead of in the destructor, because status() can tell of a failed write
        // only after it. The block then closes the file before the holder is told and
        // show_budget() reads it again.
        file.sync();
        if (file.status() != QSettings::NoError) {
            return say(
                err,
                message_text(
                    "Konnte %1 nicht schreiben: %2",
                    {ansi_from_utf8(settings_file),
                     file.status() == QSettings::AccessError
                         ? message_text("Dateizugriff verweigert")
                         : ansi_from_utf8(TBudgetCommand::tr("ihr Inhalt ist kein INI-Format")
                                              .toStdString())}),
                kFailed);
        }
    }
#ifdef TVL_HAVE_SERVICE
    // A Tarvelo or tvl-service running on the log follows the new budget at once.
    tell_holder_budget_changed(path_beside_program(context.location.base, "log"));
#endif
    // Reads the budget back from the file, so what is printed is what was stored, in the form
    // asked for.
    return show_budget(settings_file, form == QLatin1String("json"), context, out, err);
}

}  // namespace tvl
