// SPDX-License-Identifier: GPL-3.0-or-later
// "tvl budget": shows the hour budget's cycle, used and left hours and projection (text or
// JSON); "tvl budget 40h [--cycle-start N] [--connection PATTERN]..." sets it and "tvl budget
// off" takes it away, in [budget] of the settings file. The exit status: 0, 1 when a file cannot
// be read or written, 2 for a value or an option it does not take (nothing written then).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "log/Budget.h"
#include "log/Errors.h"
#include "log/LogFiles.h"
#include "log/PeriodTotals.h"
#include "platform/Ansi.h"
#include "platform/Messages.h"
#include "platform/SettingsFile.h"
#include "platform/Texts.h"
#include "service/Status.h"
#include "session/BudgetWatch.h"

namespace tvl {
namespace {

// One line on err: "tvl: " and a message of the libraries.
int say(std::ostream& err, const std::string& ansi_message, int status) {
    err << "tvl: " << utf8_from_ansi(ansi_message) << '\n';
    return status;
}

// The cycle's use now, with the session of the program that holds the log, if one runs.
TBudgetUse use_now(const std::string& log_file, const TBudgetSettings& budget,
                   const TCommandLineContext& context) {
    TPeriodTotals totals([&log_file] { return log_file; }, context.settings, context.clock);
    totals.set_billing_cycle(budget.cycle_start, comment_patterns(budget.connections));
    TSessionState state;
    if (const std::optional<TSessionState> asked = ask_holder(log_file)) {
        state = *asked;
    }
    return budget_use_of(budget, state, totals, context.clock);
}

int show_budget(const TFilesInUse& files, bool json, const TCommandLineContext& context,
                std::ostream& out, std::ostream& err) {
    const TBudgetReading reading = configured_budget(files.settings_file);
    if (!reading.error.empty()) {
        // A value that does not read is the user's to mend; a file that cannot be read is no
        // option of his.
        return say(err, reading.error, reading.refused ? kFailed : kBadOptions);
    }
    if (reading.settings.seconds <= 0) {
        if (json) {
            out << "null\n";
        } else {
            out << message_text(
                       QT_TRANSLATE_NOOP("tvl::TBudgetCommand",
                                         "Kein Stundenbudget gesetzt; tvl budget 40h setzt eines."))
                << '\n';
        }
        return kAnswered;
    }
    try {
        const TBudgetUse use = use_now(files.log_file, reading.settings, context);
        out << (json ? budget_json(use) + "\n"
                     : utf8_from_ansi(budget_lines(use, context.settings)));
    } catch (const Exception& error) {
        return say(err, error.message(), kFailed);
    }
    return out ? kAnswered : kFailed;
}

bool has_control_character(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool is_blank(const std::string& text) {
    return text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

}  // namespace

int run_budget(const std::vector<std::string>& arguments, const std::string& called_as,
               const TCommandLineContext& context, std::ostream& out, std::ostream& err) {
    TOptionParser parser(
        called_as, message_text(QT_TRANSLATE_NOOP(
                       "tvl::TBudgetCommand",
                       "Das Stundenbudget je Abrechnungszyklus: zeigen, setzen (STUNDEN wie 40, "
                       "40h, 40:30 oder 40,5h) oder mit off abschalten. Bei 80, 90 und 100 % "
                       "meldet sich Tarvelo.")));
    parser.add_help_option();
    parser.add_option(
        {{"cycle-start"},
         message_text(QT_TRANSLATE_NOOP("tvl::TBudgetCommand",
                                        "Erster Tag des Zyklus im Monat, 1 bis 28 (Vorgabe 1).")),
         message_text(QT_TRANSLATE_NOOP("tvl::TBudgetCommand", "tag")),
         {}});
    parser.add_option(
        {{"connection"},
         message_text(QT_TRANSLATE_NOOP("tvl::TBudgetCommand",
                                        "Nur Sitzungen zählen, deren Kommentar dem MUSTER "
                                        "entspricht (wie Firma*); mehrfach möglich, * zählt "
                                        "wieder alle.")),
         message_text(QT_TRANSLATE_NOOP("tvl::TBudgetCommand", "muster")),
         {}});
    parser.add_option({{"format"},
                       message_text(QT_TRANSLATE_NOOP("tvl::TBudgetCommand",
                                                      "Ausgabe: text (Vorgabe) oder json.")),
                       message_text(QT_TRANSLATE_NOOP("tvl::TBudgetCommand", "form")),
                       "text"});
    add_file_options(parser);
    parser.add_positional(
        {message_text(QT_TRANSLATE_NOOP("tvl::TBudgetCommand", "stunden")),
         message_text(QT_TRANSLATE_NOOP("tvl::TBudgetCommand", "Das Budget je Zyklus, oder off.")),
         message_text(QT_TRANSLATE_NOOP("tvl::TBudgetCommand", "[stunden|off]"))});
    if (!parser.parse(arguments)) {
        return bad_options(err, parser.error_text(), parser);
    }
    if (parser.is_set("help")) {
        out << parser.help_text() << '\n'
            << message_text(
                   QT_TRANSLATE_NOOP("tvl::TBudgetCommand",
                                     "Beispiel:\n"
                                     "  tvl budget 40h --cycle-start 15 --connection 'Firma*'\n"
                                     "  tvl budget --format json\n"))
            << message_text(QT_TRANSLATE_NOOP(
                   "tvl::TBudgetCommand",
                   "  sudo tvl budget --system 40h   (das Budget des Systemdienstes)\n"));
        return kAnswered;
    }
    const std::vector<std::string>& positional = parser.positional_arguments();
    if (positional.size() > 1) {
        return bad_options(
            err,
            message_text(QT_TRANSLATE_NOOP("tvl::TBudgetCommand", "Unbekanntes Argument '%1'."),
                         {positional.at(1)}),
            parser);
    }
    const std::string form = parser.value("format");
    if (form != "text" && form != "json") {
        return bad_options(
            err,
            message_text(QT_TRANSLATE_NOOP("tvl::TBudgetCommand", "Unbekannte Ausgabe '%1'."),
                         {form}),
            parser);
    }
    TFilesInUse files;
    const std::string not_together = files_in_use(parser, context, files);
    if (!not_together.empty()) {
        return bad_options(err, not_together, parser);
    }
    if (positional.empty() && !parser.is_set("cycle-start") && !parser.is_set("connection")) {
        return show_budget(files, form == "json", context, out, err);
    }

    // Each given value is checked before the file is looked at.
    bool set_hours = false;
    std::optional<std::string> hours;  // none: off
    if (!positional.empty()) {
        const std::string& given = positional.front();
        set_hours = true;
        if (given != "off") {
            const auto seconds = read_budget_hours(given);
            if (!seconds) {
                return say(err, bad_budget_value("hours", given), kBadOptions);
            }
            hours = budget_hours_text(*seconds);
        }
    }
    std::optional<int> day;
    if (parser.is_set("cycle-start")) {
        const std::string given = parser.value("cycle-start");
        day = read_cycle_start(given);
        if (!day) {
            return say(err, bad_budget_value("cycle_start", given), kBadOptions);
        }
    }
    std::vector<std::string> patterns;
    for (const std::string& pattern : parser.values("connection")) {
        // A line end would end the value in the file; no comment in the log holds one.
        if (is_blank(pattern) || has_control_character(pattern)) {
            return say(err, visible_text(bad_budget_value("connections", pattern)), kBadOptions);
        }
        patterns.push_back(pattern);
    }
    // The system's settings are root's: said before anything is tried, rather than a
    // permission error on a file the user may not even be able to name.
    if (files.system && !context.may_change_system) {
        err << "tvl: "
            << message_text(QT_TRANSLATE_NOOP("tvl::TBudgetCommand",
                                              "Das Budget des Systemdienstes in %1 ändert nur "
                                              "root: sudo tvl budget --system ..."),
                            {files.settings_file})
            << '\n';
        return kFailed;
    }

    // Changed in place under the file's lock, and checked whole against what it holds then: a
    // second "tvl budget" at the same time waits for this one and changes what it left.
    std::string bad;
    const std::string failed =
        change_settings_file(files.settings_file, [&](const std::string& text) {
            std::string changed = text;
            if (set_hours) {
                changed = with_setting(changed, "budget", "hours", hours);
            }
            if (day) {
                changed = with_setting(changed, "budget", "cycle_start", std::to_string(*day));
            }
            if (!patterns.empty()) {
                changed =
                    with_setting(changed, "budget", "connections", setting_list_text(patterns));
            }
            // The file's own bad value stops the change too: the section would stay unreadable.
            bad = budget_of(section_of(changed, "budget"), files.settings_file).error;
            return bad.empty() ? std::optional<std::string>(changed) : std::nullopt;
        });
    if (!failed.empty()) {
        return say(err, failed, kFailed);
    }
    if (!bad.empty()) {
        return say(err, bad, kBadOptions);
    }
    // A Tarvelo or tvl-service running on the log follows the new budget at once.
    tell_holder_budget_changed(files.log_file);
    return show_budget(files, form == "json", context, out, err);
}

}  // namespace tvl
