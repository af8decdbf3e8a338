// SPDX-License-Identifier: GPL-3.0-or-later
// "tvl report": the log's online time by period, as a table, CSV or JSON; a chart file is drawn
// by the program with the windows.
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Commands.h"
#include "log/DateTime.h"
#include "log/Errors.h"
#include "platform/Ansi.h"
#include "platform/ProgramPath.h"
#include "platform/SettingsFile.h"
#include "platform/Texts.h"
#include "report/Report.h"

namespace tvl {
namespace {

// Answers the report command. run_report() checks the options first, then looks at what the log's
// path names, has report::make_report() read it, and at last prints the result or hands it to
// context.draw_chart. The small readers before it turn an option's text into a value or into
// nothing and leave the error's wording to run_report(). Messages go to err and only the help or
// the finished report to out, so the output can be piped. Lines that do not read do not stop the
// report but change its exit status to this value, which the help text lists as well.
constexpr int kLinesSkipped = 3;

// Told at most this many lines that do not read, then how many more there were.
constexpr int64_t kSkippedLinesTold = 20;

// A chart's pictures from a thumbnail to a poster.
constexpr int kChartSizeMin = 100;
// The upper bound has five digits, as many as read_size() lets through; a sixth digit here would
// need that limit raised too.
constexpr int kChartSizeMax = 10000;

std::string text(const char* german) {
    return message_text(german);
}

std::string text(const char* german, std::initializer_list<std::string_view> args) {
    return message_text(german, args);
}

// Digits only, at most max_digits of them.
std::optional<int> read_number(std::string_view digits, size_t max_digits) {
    // The digit check comes first because from_chars() by itself would take a minus sign. The
    // callers' limits of 2, 4 and 5 digits keep the value well inside an int.
    if (digits.empty() || digits.size() > max_digits ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// "2026-12-31".
std::optional<TDateTime> read_day(const std::string& value) {
    // Exactly ten characters with dashes at 4 and 7, so the substr() calls below stay in range and
    // "2026-1-5" is refused. Whether the numbers make a date is left to try_encode_date().
    if (value.size() != 10 || value[4] != '-' || value[7] != '-') {
        return std::nullopt;
    }
    const std::string_view all(value);
    const auto year = read_number(all.substr(0, 4), 4);
    const auto month = read_number(all.substr(5, 2), 2);
    const auto day_of_month = read_number(all.substr(8, 2), 2);
    TDateTime day = 0;
    if (!year || !month || !day_of_month || !try_encode_date(*year, *month, *day_of_month, day)) {
        return std::nullopt;
    }
    return day;
}

// "1200x600"; none when it is none or out of bounds.
std::optional<std::pair<int, int>> read_size(const std::string& value) {
    // Splits at the first "x". In "1200x600x2" the height would be "600x2", which is not all
    // digits and is refused. Both bounds are allowed values, so "100x10000" passes.
    const size_t x = value.find('x');
    if (x == std::string::npos) {
        return std::nullopt;
    }
    const std::string_view all(value);
    const auto width = read_number(all.substr(0, x), 5);
    const auto height = read_number(all.substr(x + 1), 5);
    if (!width || !height || *width < kChartSizeMin || *height < kChartSizeMin ||
        *width > kChartSizeMax || *height > kChartSizeMax) {
        return std::nullopt;
    }
    return std::pair{*width, *height};
}

// Whether the file's extension names a picture the chart is written as.
bool is_chart_file(const std::string& file) {
    // Only the last component counts, so a dot in a folder's name is not taken for an extension. A
    // name such as ".svg" has its only dot at 0 and counts as having none.
    const std::string name = std::filesystem::path(file).filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    std::string kind = name.substr(dot + 1);
    for (char& c : kind) {
        // Lowers ASCII letters by hand, independent of the locale, so "monate.SVG" is accepted.
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return kind == "svg" || kind == "png";
}

// The time locale the report read the log with, as the user set it.
std::string time_locale_name() {
    // The order in which POSIX lets these variables decide the time locale; an empty one counts as
    // not set. With only LANG=de_DE.UTF-8 set, the result is "LC_TIME=de_DE.UTF-8".
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return std::string("LC_TIME=") + value;
        }
    }
    return "LC_TIME=C";
}

}  // namespace

int run_report(const std::vector<std::string>& arguments, const std::string& called_as,
               const TCommandLineContext& context, std::ostream& out, std::ostream& err) {
    // The options are declared in the order in which the help lists them.
    TOptionParser parser(called_as,
                         text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                                "Online-Zeit des Logs nach Tag, Woche, Monat, "
                                                "Jahr, Abrechnungszyklus oder Verbindung. Liest "
                                                "das Log nur.")));
    parser.add_help_option();
    // The names in this text are repeated in the groupings table below; a new grouping has to be
    // added to both.
    parser.add_option(
        {{"by"},
         text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                "Gruppen: day, week, month (Vorgabe), year, connection, cycle.")),
         text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "gruppe")),
         "month"});
    parser.add_option({{"from"},
                       text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "Erster Tag, JJJJ-MM-TT.")),
                       text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "datum")),
                       {}});
    parser.add_option({{"to"},
                       text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "Letzter Tag, JJJJ-MM-TT.")),
                       text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "datum")),
                       {}});
    parser.add_option({{"connection"},
                       text(QT_TRANSLATE_NOOP(
                           "tvl::TCommandLine",
                           "Nur Sitzungen, deren Kommentar TEXT enthält (Groß/klein gleich).")),
                       text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "text")),
                       {}});
    parser.add_option(
        {{"format"},
         text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "Ausgabe: table (Vorgabe), csv, json.")),
         text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "form")),
         "table"});
    parser.add_option(
        {{"log"},
         text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                "Ein anderes Log als das des Programms (eine Datei oder eine "
                                "Pipe).")),
         text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "datei")),
         {}});
    // Adds --system and --config, which files_in_use() reads back after the parse.
    add_file_options(parser);
    parser.add_option(
        {{"chart"},
         text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                "Ein Diagramm statt der Tabelle in DATEI schreiben: .svg oder "
                                ".png.")),
         text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "datei")),
         {}});
    // The default takes the same way through read_size() as a typed value, so it has to keep to
    // the chart's bounds.
    parser.add_option(
        {{"size"},
         text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                "Größe des Diagramms in Pixeln, BxH (Vorgabe 1200x600).")),
         text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "BxH")),
         "1200x600"});
    // Comes before --help is looked at: "--help" together with an unknown option ends with the
    // error and not with the help.
    if (!parser.parse(arguments)) {
        return bad_options(err, parser.error_text(), parser);
    }
    TFilesInUse files;
    // The error is only kept here and told after the help, so that --help is answered even when
    // the file options contradict each other.
    const std::string not_together = files_in_use(parser, context, files);
    if (parser.is_set("help")) {
        // The help names the settings file that --by cycle would read. If files_in_use() left
        // none, the user's own file is named instead.
        out << parser.help_text() << '\n'
            << text(QT_TRANSLATE_NOOP(
                        "tvl::TCommandLine",
                        "Rückgabewerte:\n"
                        "  0  der Bericht\n"
                        "  1  das Log lässt sich nicht lesen\n"
                        "  2  falsche Optionen\n"
                        "  3  der Bericht, aber Zeilen des Logs waren nicht lesbar (auf stderr)\n"
                        "\n"
                        "Ein Abrechnungszyklus (--by cycle) beginnt jeden Monat am Tag "
                        "cycle_start\n"
                        "aus [budget] der Einstellungen (1 bis 28, Vorgabe 1; tvl budget ...\n"
                        "--cycle-start N), wie er jetzt steht, für das ganze Log:\n"
                        "  %1\n"
                        "\n"
                        "Beispiel:\n"
                        "  tvl report --by day --from 2026-12-01 --to 2026-12-31 --format csv\n"
                        "  tvl report --by month --chart monate.svg\n"
                        "  tvl report --by cycle --format json\n"),
                    {files.settings_file.empty() ? settings_file_of(context.folders)
                                                 : files.settings_file});
        return kAnswered;
    }
    if (!not_together.empty()) {
        return bad_options(err, not_together, parser);
    }
    // The command takes options only. Without this check a forgotten dash, as in "report day",
    // would silently give the default report.
    if (!parser.positional_arguments().empty()) {
        return bad_options(
            err,
            text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "Unbekanntes Argument '%1'."),
                 {parser.positional_arguments().front()}),
            parser);
    }

    // The words that --by takes. They are compared exactly, so "Day" is unknown.
    static const std::pair<const char*, report::TGrouping> groupings[] = {
        {"day", report::TGrouping::day},
        {"week", report::TGrouping::week},
        {"month", report::TGrouping::month},
        {"year", report::TGrouping::year},
        {"connection", report::TGrouping::connection},
        {"cycle", report::TGrouping::cycle},
    };
    std::optional<report::TGrouping> grouping;
    for (const auto& [name, value] : groupings) {
        if (parser.value("by") == name) {
            grouping = value;
        }
    }
    if (!grouping) {
        return bad_options(err,
                           text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "Unbekannte Gruppe '%1'."),
                                {parser.value("by")}),
                           parser);
    }
    // The cycle's first day as it is set now in the settings the log belongs to, for every line
    // of the log; the other groupings do not look at [budget], so a bad one does not stop them.
    int cycle_start = 1;
    // The settings are read only for this grouping. An error in them ends the command with the
    // status for wrong options but without the usage, since the command line itself was right.
    if (*grouping == report::TGrouping::cycle) {
        const TBudgetReading budget = configured_budget(files.settings_file);
        if (!budget.error.empty()) {
            err << "tvl: " << utf8_from_ansi(visible_text(budget.error)) << '\n';
            return kBadOptions;
        }
        cycle_start = budget.settings.cycle_start;
    }
    using TFormatter = std::string (*)(const report::TReport&, const TRegionalSettings&);
    // All formatters share one signature, so a new format is one more row here and a word in the
    // option's help.
    static const std::pair<const char*, TFormatter> formats[] = {
        {"table", report::format_table},
        {"csv", report::format_csv},
        {"json", report::format_json},
    };
    TFormatter formatter = nullptr;
    for (const auto& [name, value] : formats) {
        if (parser.value("format") == name) {
            formatter = value;
        }
    }
    // Checked even when --chart is given, although the formatter is not called then.
    if (formatter == nullptr) {
        return bad_options(err,
                           text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "Unbekannte Form '%1'."),
                                {parser.value("format")}),
                           parser);
    }
    report::TFilter filter;
    // The pointers let both options share one check and write straight into filter. An option that
    // was not given leaves its bound as it is.
    for (const auto& [option, bound] :
         {std::pair{"from", &filter.from}, std::pair{"to", &filter.to}}) {
        if (parser.is_set(option)) {
            *bound = read_day(parser.value(option));
            // Refused instead of ignored: a mistyped bound would otherwise widen the report to
            // days nobody asked for.
            if (!*bound) {
                return bad_options(err,
                                   text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                                          "--%1 ist kein Datum JJJJ-MM-TT: '%2'."),
                                        {option, parser.value(option)}),
                                   parser);
            }
        }
    }
    // The same day for both is allowed and asks for that one day.
    if (filter.from && filter.to && *filter.from > *filter.to) {
        return bad_options(
            err, text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "--from liegt nach --to.")), parser);
    }
    // The report side works with ANSI texts, as the conversions of its messages back to UTF-8
    // show. Without the option this is an empty string.
    filter.connection = ansi_from_utf8(parser.value("connection"));
    const bool chart = parser.is_set("chart");
    std::pair<int, int> chart_size;
    if (chart) {
        // The name and size of the chart are checked before the log is read, so a wrong option is
        // told without waiting for a long log.
        if (!is_chart_file(parser.value("chart"))) {
            return bad_options(err,
                               text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                                      "--chart schreibt .svg oder .png, nicht "
                                                      "'%1'."),
                                    {parser.value("chart")}),
                               parser);
        }
        const auto size = read_size(parser.value("size"));
        if (!size) {
            return bad_options(
                err,
                text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                       "--size ist keine Größe BxH von %1 bis %2 Pixeln: '%3'."),
                     {std::to_string(kChartSizeMin), std::to_string(kChartSizeMax),
                      parser.value("size")}),
                parser);
        }
        // Without --chart the pair stays at 0 and 0 and is not used.
        chart_size = *size;
    } else if (parser.is_set("size")) {
        return bad_options(
            err, text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "--size gilt nur mit --chart.")),
            parser);
    }

    const std::string path = parser.is_set("log") ? parser.value("log") : files.log_file;
    // Filled with the request beforehand, because a missing log skips make_report() and this
    // object is then what gets printed or drawn. Otherwise make_report()'s result replaces it.
    report::TReport result;
    result.grouping = *grouping;
    result.filter = filter;
    result.cycle_start = cycle_start;
    std::error_code looked;
    // status() follows links and tells of the target. The error code overload is used so that a
    // failure arrives as a value and not as an exception.
    const std::filesystem::file_type type =
        std::filesystem::status(std::filesystem::path(path), looked).type();
    std::error_code ignored;
    // symlink_status() looks at the path itself. Together the two calls tell a link whose target
    // is gone from a path where nothing lies.
    const bool link = std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored));
    // Has to stand before the plain not_found case, or a dangling link would pass as a log not yet
    // begun and give an empty report with status 0.
    if ((looked && looked != std::errc::no_such_file_or_directory) ||
        (type == std::filesystem::file_type::not_found && link)) {
        // A log that is there but cannot be reached is no empty report: the path and why.
        const int error = looked ? looked.value() : ENOENT;
        err << "tvl: " << utf8_from_ansi(visible_text(file_error(error, path).message())) << '\n';
        return kFailed;
    } else if (type == std::filesystem::file_type::not_found) {
        // Nothing logged yet is no failure: an empty report.
        err << "tvl: " << text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "Kein Log: %1"), {path})
            << '\n';
    } else if (type == std::filesystem::file_type::directory) {
        // A folder gets its own message, ahead of the general one for everything that is neither a
        // regular file nor a pipe.
        err << "tvl: "
            << text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "'%1' ist ein Ordner."), {path}) << '\n';
        return kFailed;
    } else if (type != std::filesystem::file_type::regular &&
               type != std::filesystem::file_type::fifo) {
        // A device never ends (/dev/zero) or is no log at all.
        err << "tvl: "
            << text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "'%1' ist keine Datei."), {path})
            << '\n';
        return kFailed;
    } else {
        // Each line that does not read is told as it is met, the first ones only: a log of
        // another kind must not flood the terminal, nor be held in memory.
        int64_t told = 0;
        // make_report() calls this while it reads, so the messages appear before the report. After
        // the limit it does nothing more, and the remainder is worked out from result.skipped
        // afterwards.
        const auto tell = [&](const report::TSkippedLine& line) {
            if (told < kSkippedLinesTold) {
                // The message shows the line visible, whatever bytes it holds.
                err << utf8_from_ansi(line.message()) << '\n';
                ++told;
            }
        };
        try {
            // The result is assigned only when the whole log was read. If an EInOutError is
            // thrown, nothing has been written to out yet, so a reader of the output never gets
            // half a report.
            result = report::make_report(path, *grouping, filter, context.settings,
                                         today(context.clock), tell, chart, cycle_start);
        } catch (const EInOutError& error) {
            // Most messages name the file already.
            const bool named =
                error.message().find(ansi_from_system_path(path)) != std::string::npos;
            // The path is put in front only when the message lacks it. The search uses the path's
            // ANSI form because the message is in ANSI, while the output is UTF-8.
            err << "tvl: " << (named ? std::string() : path + ": ")
                << utf8_from_ansi(visible_text(error.message())) << '\n';
            return kFailed;
        }
    }
    // With 25 such lines, 20 were told one by one and this line speaks of the other 5.
    if (result.skipped > kSkippedLinesTold) {
        err << text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                      "... und %1 weitere Zeilen nicht lesbar."),
                    {std::to_string(result.skipped - kSkippedLinesTold)})
            << '\n';
    }
    // Only when more than half did not read: 6 of 10 gives 12 > 10 and the hint, 5 of 10 does not.
    // It is a hint about the locale and the report still follows.
    if (result.skipped > 0 && result.skipped * 2 > result.lines) {
        const TRegionalSettings& settings = context.settings;
        err << "tvl: "
            << text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                      "Die meisten Zeilen lesen sich nicht mit den Datums- und "
                                      "Zeitformen von %1 (%2, %3); das Log stammt vielleicht von "
                                      "einem System mit anderen Einstellungen."),
                    {time_locale_name(), utf8_from_ansi(settings.short_date_format),
                     utf8_from_ansi(settings.long_time_format)})
            << '\n';
    }
    if (chart) {
        // Calling an empty std::function would throw, so a program without a drawer ends with a
        // message and the status for a failure.
        if (!context.draw_chart) {
            err << "tvl: "
                << text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                          "Ein Diagramm braucht die Anwendung mit Fenstern."))
                << '\n';
            return kFailed;
        }
        const std::string file = parser.value("chart");
        // The request holds references to result and filter, not copies. Both outlive this call,
        // but a drawer must not keep the request for later.
        const std::string error =
            context.draw_chart({result, filter, file, chart_size.first, chart_size.second});
        if (!error.empty()) {
            // Most messages name the file already.
            const bool named = error.find(file) != std::string::npos;
            // The drawer's text is written as it is, without the ANSI conversion that the log's
            // errors need.
            err << "tvl: " << (named ? std::string() : file + ": ") << error << '\n';
            return kFailed;
        }
    } else {
        // The report is written only when no chart was asked for, so a chart call leaves out
        // empty.
        out << formatter(result, context.settings);
    }
    // Applies to a chart as well: it was written, but status 3 tells a script that lines are
    // missing from it.
    return result.skipped == 0 ? kAnswered : kLinesSkipped;
}

}  // namespace tvl
