// SPDX-License-Identifier: GPL-3.0-or-later
#include "BudgetCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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

int show_budget(const std::string& settings_file, bool json, const TCommandLineContext& context,
                std::ostream& out, std::ostream& err) {
    const TBudgetReading reading = configured_budget(settings_file);
    if (!reading.error.empty()) {
        // A value that does not read is the user's to mend; a file that cannot be read is no
        // option of his.
        return say(err, reading.error, reading.refused ? kFailed : kBadOptions);
    }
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
        const TBudgetUse use = use_now(log_file, reading.settings, context);
        out << (json ? budget_json(use) + "\n"
                     : utf8_from_ansi(budget_lines(use, context.settings)));
    } catch (const Exception& error) {
        return say(err, error.message(), kFailed);
    }
    return out ? kAnswered : kFailed;
}

}  // namespace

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
    if (positional.size() > 1) {
        return bad_options(TBudgetCommand::tr("Unbekanntes Argument '%1'.").arg(positional.at(1)));
    }
    const QString form = parser.value(format);
    if (form != QLatin1String("text") && form != QLatin1String("json")) {
        return bad_options(TBudgetCommand::tr("Unbekannte Ausgabe '%1'.").arg(form));
    }
    const std::string settings_file = settings_file_of(context.folders);
    if (positional.isEmpty() && !parser.isSet(cycle_start) && !parser.isSet(connection)) {
        return show_budget(settings_file, form == QLatin1String("json"), context, out, err);
    }

    // Each given value is checked before the file is looked at.
    bool set_hours = false;
    std::optional<std::string> hours;  // none: off
    if (!positional.isEmpty()) {
        const std::string given = positional.first().toStdString();
        set_hours = true;
        if (positional.first() != QLatin1String("off")) {
            const auto seconds = read_budget_hours(given);
            if (!seconds) {
                return say(err, bad_budget_value("hours", given), kBadOptions);
            }
            hours = budget_hours_text(*seconds);
        }
    }
    std::optional<int> day;
    if (parser.isSet(cycle_start)) {
        const std::string given = parser.value(cycle_start).toStdString();
        day = read_cycle_start(given);
        if (!day) {
            return say(err, bad_budget_value("cycle_start", given), kBadOptions);
        }
    }
    std::vector<std::string> patterns;
    for (const QString& pattern : parser.values(connection)) {
        // A line end would end the value in the file; no comment in the log holds one.
        const bool control =
            std::any_of(pattern.begin(), pattern.end(), [](QChar c) { return c.unicode() < 0x20; });
        if (pattern.trimmed().isEmpty() || control) {
            return say(err, visible_text(bad_budget_value("connections", pattern.toStdString())),
                       kBadOptions);
        }
        patterns.push_back(pattern.toStdString());
    }

    // Changed in place under the file's lock, and checked whole against what it holds then: a
    // second "tvl budget" at the same time waits for this one and changes what it left.
    std::string bad;
    const std::string failed = change_settings_file(settings_file, [&](const std::string& text) {
        std::string changed = text;
        if (set_hours) {
            changed = with_setting(changed, "budget", "hours", hours);
        }
        if (day) {
            changed = with_setting(changed, "budget", "cycle_start", std::to_string(*day));
        }
        if (!patterns.empty()) {
            changed = with_setting(changed, "budget", "connections", setting_list_text(patterns));
        }
        // The file's own bad value stops the change too: the section would stay unreadable.
        bad = budget_of(section_of(changed, "budget"), settings_file).error;
        return bad.empty() ? std::optional<std::string>(changed) : std::nullopt;
    });
    if (!failed.empty()) {
        return say(err, failed, kFailed);
    }
    if (!bad.empty()) {
        return say(err, bad, kBadOptions);
    }
#ifdef TVL_HAVE_SERVICE
    // A Tarvelo or tvl-service running on the log follows the new budget at once.
    tell_holder_budget_changed(path_beside_program(context.location.base, "log"));
#endif
    return show_budget(settings_file, form == QLatin1String("json"), context, out, err);
}

}  // namespace tvl
