// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <QApplication>
#include <QChart>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include "BudgetCommand.h"
#include "chart/ChartDrawing.h"
#include "log/DateTime.h"
#include "log/Errors.h"
#include "log/LogFiles.h"
#include "platform/Ansi.h"
#include "report/Chart.h"
#include "report/Report.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tvl {

// The command line's own texts.
struct TCommandLine {
    // Gives the struct a static tr() without making it a QObject. The context is the string
    // "tvl::TCommandLine"; time_locale_name() passes the same string to translate(), so renaming
    // one without the other loses those translations.
    Q_DECLARE_TR_FUNCTIONS(tvl::TCommandLine)
};

namespace {

// Exit status of a report that was written although lines of the log did not read. It stands apart
// from kFailed so that a script can tell an incomplete report from none.
constexpr int kLinesSkipped = 3;

// UTF-8 bytes, whatever the locale; the texts put on out and err pass through here or through
// utf8_from_ansi().
std::string text(const QString& value) {
    return value.toStdString();
}

// The way back from QFile::encodeName(): file system bytes become a QString, for messages and for
// the Qt classes that open files.
QString path_text(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// A wrong command line: one line saying what, then how it is used, on stderr.
int bad_options(std::ostream& err, const QString& error, const QCommandLineParser& parser,
                const std::string& hint = {}) {
    // The hint goes between the error and the help with nothing added, so a caller that gives one
    // must end it with its own newline.
    err << "tvl: " << text(error) << '\n' << hint << text(parser.helpText());
    return kBadOptions;
}

// The report's default, the status call and the help text all take the log's path from here, so
// they name the same file.
std::string log_file(const TLogLocation& location) {
    return path_beside_program(location.base, "log");
}

std::string tmp_file(const TLogLocation& location) {
    return path_beside_program(location.base, "tmp");
}

// An argument of an Exec line: quoted when it holds anything the desktop's launcher reads
// itself, with its own escapes; "%" would be taken for a field code.
std::string exec_argument(const std::string& argument) {
    // "%" is missing here on purpose: it needs no quotes, only doubling, and the loop below
    // doubles it with or without them.
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    const bool quote = argument.find_first_of(reserved) != std::string::npos;
    for (const char c : argument) {
        // Inside the quotes just these four need a backslash; for the other reserved characters
        // the quotes are enough. All four are in the reserved set, so an argument left unquoted
        // holds none of them.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    if (quote) {
        quoted = '"' + quoted + '"';
    }
    // The entry's string values escape a backslash once more.
    std::string value;
    // Has to run after the quoting, because the backslashes added there must be doubled too. The
    // path /a$b becomes "/a\$b" in the first pass and "/a\\$b" here; a single backslash in the
    // path ends up as four.
    for (const char c : quoted) {
        value += c;
        if (c == '\\') {
            value += '\\';
        }
    }
    return value;
}

// Switching on and off both build the path here, so "off" removes exactly the file that "on"
// wrote.
std::string autostart_file(const TUserFolders& folders) {
    return config_home(folders) + "/autostart/" + kApplicationId + ".desktop";
}

// Takes exactly "on" or "off", in lower case; anything else is a wrong option and touches no file.
// The parser is passed in just for the help text that bad_options() prints.
int set_autostart(const QString& value, const TCommandLineContext& context, std::ostream& out,
                  std::ostream& err, const QCommandLineParser& parser) {
    const std::string file = autostart_file(context.folders);
    if (value == QLatin1String("off")) {
        std::error_code error;
        // An entry that is not there is already off.
        std::filesystem::remove(std::filesystem::path(file), error);
        if (error) {
            err << "tvl: " << file << ": " << error.message() << '\n';
            return kFailed;
        }
        out << text(TCommandLine::tr("Autostart aus: %1").arg(path_text(file))) << '\n';
        return kAnswered;
    }
    if (value != QLatin1String("on")) {
        return bad_options(
            err, TCommandLine::tr("--autostart nimmt on oder off, nicht '%1'.").arg(value), parser);
    }
    const QString path = path_text(file);
    // QSaveFile does not create folders, and a new user may have no autostart folder yet. mkpath()
    // makes the missing parents as well and succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        err << "tvl: " << file << ": "
            << text(TCommandLine::tr("Der Ordner lässt sich nicht anlegen.")) << '\n';
        return kFailed;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(). If a step fails, the
    // entry that was there before stays as it was.
    QSaveFile entry(path);
    const std::string bytes = autostart_entry(context.program_file);
    // The order matters: commit() is reached only after the open and a complete write. A short
    // write counts as a failure, and the uncommitted file is then dropped when entry goes out of
    // scope.
    if (!entry.open(QIODevice::WriteOnly) ||
        entry.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !entry.commit()) {
        err << "tvl: " << file << ": " << text(entry.errorString()) << '\n';
        return kFailed;
    }
    out << text(TCommandLine::tr("Autostart an: %1").arg(path_text(file))) << '\n';
    return kAnswered;
}

// Two checks in turn: the pattern fixes the form (2026-1-5 fails, 2026-01-05 passes), then
// try_encode_date() decides whether the three numbers make a date. Failing either gives nullopt,
// which the caller reports as a wrong option.
std::optional<TDateTime> read_day(const QString& value) {
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = iso.match(value);
    TDateTime day = 0;
    if (!match.hasMatch() || !try_encode_date(match.captured(1).toInt(), match.captured(2).toInt(),
                                              match.captured(3).toInt(), day)) {
        return std::nullopt;
    }
    return day;
}

// The time locale the report read the log with, as the user set it.
std::string time_locale_name() {
#ifdef _WIN32
    return text(
        QCoreApplication::translate("tvl::TCommandLine", "der Windows-Regionaleinstellungen"));
#else
    // The order in which POSIX lets these variables override each other; one set to an empty value
    // counts as not set.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            // Labelled LC_TIME whichever variable supplied the value, since it is the time
            // category that counts: with just LANG=de_DE.UTF-8 set, the message says
            // LC_TIME=de_DE.UTF-8.
            return std::string("LC_TIME=") + value;
        }
    }
    return "LC_TIME=C";
#endif
}

// A chart's pictures from a thumbnail to a poster.
constexpr int kChartSizeMin = 100;
// Applies to each side on its own. The pattern in read_size() lets up to 99999 through, so this
// bound is what refuses 10001.
constexpr int kChartSizeMax = 10000;

// "1200x600"; an empty size when it is none or out of bounds.
QSize read_size(const QString& value) {
    // At most five digits a side, so toInt() cannot overflow; signs, blanks and a capital X do not
    // match.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch()) {
        return {};
    }
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    if (width < kChartSizeMin || height < kChartSizeMin || width > kChartSizeMax ||
        height > kChartSizeMax) {
        // A default QSize is empty, and an accepted one cannot be, as both sides are at least
        // kChartSizeMin. The caller therefore needs nothing but isEmpty() to see a refusal.
        return {};
    }
    return {width, height};
}

// Told at most this many lines that do not read, then how many more there were.
constexpr int64_t kSkippedLinesTold = 20;

// Checks every option before it looks at the log, so a wrong one costs no reading and writes no
// report. Then it reads the log, tells on err what did not read, and writes either the chart file
// or the text on out. The first argument must be the program and "report" joined in one string:
// the parser skips the first as the program's name, and a separate "report" would be refused as an
// unknown argument.
int run_report(const QStringList& arguments, const TCommandLineContext& context, std::ostream& out,
               std::ostream& err) {
    QCommandLineParser parser;
    parser.setApplicationDescription(TCommandLine::tr(
        "Online-Zeit des Logs nach Tag, Woche, Monat, Jahr, Abrechnungszyklus oder Verbindung. "
        "Liest das Log nur."));
    parser.addHelpOption();
    const QCommandLineOption by(
        QStringLiteral("by"),
        TCommandLine::tr("Gruppen: day, week, month (Vorgabe), year, connection, cycle."),
        TCommandLine::tr("gruppe"), QStringLiteral("month"));
    const QCommandLineOption from(QStringLiteral("from"),
                                  TCommandLine::tr("Erster Tag, JJJJ-MM-TT."),
                                  TCommandLine::tr("datum"));
    const QCommandLineOption to(QStringLiteral("to"), TCommandLine::tr("Letzter Tag, JJJJ-MM-TT."),
                                TCommandLine::tr("datum"));
    const QCommandLineOption connection(
        QStringLiteral("connection"),
        TCommandLine::tr("Nur Sitzungen, deren Kommentar TEXT enthält (Groß/klein gleich)."),
        TCommandLine::tr("text"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    TCommandLine::tr("Ausgabe: table (Vorgabe), csv, json."),
                                    TCommandLine::tr("form"), QStringLiteral("table"));
    const QCommandLineOption log(
        QStringLiteral("log"),
        TCommandLine::tr("Ein anderes Log als das des Programms (eine Datei oder eine Pipe)."),
        TCommandLine::tr("datei"));
    const QCommandLineOption chart(
        QStringLiteral("chart"),
        TCommandLine::tr("Ein Diagramm statt der Tabelle in DATEI schreiben: .svg oder .png."),
        TCommandLine::tr("datei"));
    const QCommandLineOption size(
        QStringLiteral("size"),
        TCommandLine::tr("Größe des Diagramms in Pixeln, BxH (Vorgabe 1200x600)."),
        TCommandLine::tr("BxH"), QStringLiteral("1200x600"));
    parser.addOptions({by, from, to, connection, format, log, chart, size});
    parser.addPositionalArgument(QStringLiteral("report"), TCommandLine::tr("Der Bericht."),
                                 QStringLiteral("report"));
    // parse() and not process(), which would print and end the program by itself; this way the
    // texts go to out and err and the status goes back to the caller.
    if (!parser.parse(arguments)) {
        return bad_options(err, parser.errorText(), parser);
    }
    // Comes before the values are checked, so --help answers even next to a bad --by. An option
    // the parser does not know has already failed above.
    if (parser.isSet(QStringLiteral("help"))) {
        out << text(parser.helpText()) << '\n'
            << text(
                   TCommandLine::tr(
                       "Rückgabewerte:\n"
                       "  0  der Bericht\n"
                       "  1  das Log lässt sich nicht lesen\n"
                       "  2  falsche Optionen\n"
                       "  3  der Bericht, aber Zeilen des Logs waren nicht lesbar (auf stderr)\n"
                       "\n"
                       "Ein Abrechnungszyklus (--by cycle) beginnt jeden Monat am Tag cycle_start\n"
                       "aus [budget] der Einstellungen (1 bis 28, Vorgabe 1; tvl budget ...\n"
                       "--cycle-start N), wie er jetzt steht, für das ganze Log:\n"
                       "  %1\n"
                       "\n"
                       "Beispiel:\n"
                       "  tvl report --by day --from 2026-12-01 --to 2026-12-31 --format csv\n"
                       "  tvl report --by month --chart monate.svg\n"
                       "  tvl report --by cycle --format json\n")
                       .arg(path_text(settings_file_of(context.folders))));
        return kAnswered;
    }
    // Declaring "report" as a positional argument above only shapes the help text; the parser
    // enforces nothing, so leftovers are refused here.
    if (!parser.positionalArguments().isEmpty()) {
        return bad_options(err,
                           TCommandLine::tr("Unbekanntes Argument '%1'.")
                               .arg(parser.positionalArguments().first()),
                           parser);
    }

    // The names --by takes, compared exactly. A new grouping needs its row here and its name in
    // the option's description; the default "month" is looked up in this table like a typed value.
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
        if (parser.value(by) == QLatin1String(name)) {
            grouping = value;
        }
    }
    if (!grouping) {
        return bad_options(err, TCommandLine::tr("Unbekannte Gruppe '%1'.").arg(parser.value(by)),
                           parser);
    }
    // The cycle's first day as it is set now, for every line of the log; the other groupings
    // do not look at [budget], so a bad one does not stop them.
    int cycle_start = 1;
    if (*grouping == report::TGrouping::cycle) {
        // Read for this grouping alone. With the others cycle_start stays 1 and is passed on all
        // the same.
        const TBudgetReading budget = configured_budget(settings_file_of(context.folders));
        if (!budget.error.empty()) {
            err << "tvl: " << utf8_from_ansi(visible_text(budget.error)) << '\n';
            return kBadOptions;
        }
        cycle_start = budget.settings.cycle_start;
    }
    using TFormatter = std::string (*)(const report::TReport&, const TRegionalSettings&);
    // The formatters share one signature, so the name picks a function now and the call comes at
    // the very end. An unknown name is thus refused before a long log is read, and also when
    // --chart means that no formatter will run.
    static const std::pair<const char*, TFormatter> formats[] = {
        {"table", report::format_table},
        {"csv", report::format_csv},
        {"json", report::format_json},
    };
    TFormatter formatter = nullptr;
    for (const auto& [name, value] : formats) {
        if (parser.value(format) == QLatin1String(name)) {
            formatter = value;
        }
    }
    if (formatter == nullptr) {
        return bad_options(err, TCommandLine::tr("Unbekannte Form '%1'.").arg(parser.value(format)),
                           parser);
    }
    report::TFilter filter;
    // Both bounds go through the same check: each pair ties an option to the field of the filter
    // it fills. A bound that was not given stays unset, which leaves that side open.
    for (const auto& [option, bound] :
         {std::pair{&from, &filter.from}, std::pair{&to, &filter.to}}) {
        // Without this test a missing option would yield an empty string, which read_day() refuses
        // as no date.
        if (parser.isSet(*option)) {
            *bound = read_day(parser.value(*option));
            if (!*bound) {
                return bad_options(err,
                                   TCommandLine::tr("--%1 ist kein Datum JJJJ-MM-TT: '%2'.")
                                       .arg(option->names().first(), parser.value(*option)),
                                   parser);
            }
        }
    }
    // Equal bounds pass: --from 2026-12-01 --to 2026-12-01 asks for that one day. Both must be set
    // for the comparison.
    if (filter.from && filter.to && *filter.from > *filter.to) {
        return bad_options(err, TCommandLine::tr("--from liegt nach --to."), parser);
    }
    // The filter holds its text in the ANSI encoding, while the option arrives as Unicode;
    // messages about the log go the opposite way through utf8_from_ansi().
    filter.connection = ansi_from_utf8(text(parser.value(connection)));
    QSize chart_size;
    if (parser.isSet(chart)) {
        if (!is_chart_file(parser.value(chart))) {
            return bad_options(err,
                               TCommandLine::tr("--chart schreibt .svg oder .png, nicht '%1'.")
                                   .arg(parser.value(chart)),
                               parser);
        }
        // No isSet() needed: without --size this reads the default 1200x600, which passes the same
        // check.
        chart_size = read_size(parser.value(size));
        if (chart_size.isEmpty()) {
            return bad_options(
                err,
                TCommandLine::tr("--size ist keine Größe BxH von %1 bis %2 Pixeln: '%3'.")
                    .arg(kChartSizeMin)
                    .arg(kChartSizeMax)
                    .arg(parser.value(size)),
                parser);
        }
    } else if (parser.isSet(size)) {
        // The option has a default, so its value cannot show whether it was typed; isSet() can.
        return bad_options(err, TCommandLine::tr("--size gilt nur mit --chart."), parser);
    }

    // A path from the command line is turned back into file system bytes, the form in which
    // log_file() and the std::filesystem calls below use it.
    const std::string path = parser.isSet(log)
                                 ? std::string(QFile::encodeName(parser.value(log)).constData())
                                 : log_file(context.location);
    // Filled in beforehand for the case of a missing log, where make_report() is not called: the
    // formatter or the chart then still knows the grouping, the filter and the cycle's first day.
    report::TReport result;
    result.grouping = *grouping;
    result.filter = filter;
    result.cycle_start = cycle_start;
    std::error_code looked;
    // Looks without opening, so a pipe loses no data by it. Links are followed: the type is that
    // of the target.
    const std::filesystem::file_type type =
        std::filesystem::status(std::filesystem::path(path), looked).type();
    std::error_code ignored;
    // symlink_status() does not follow the last link, so this is also true for a link whose target
    // is gone, which status() shows merely as not found.
    const bool link = std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored));
    // Two cases end here: the look failed for a reason other than a missing file, such as a folder
    // that may not be searched, or the path is a link that leads nowhere. The second may come
    // without an error code, hence the ENOENT filled in below. A plain missing file passes on to
    // the next branch.
    if ((looked && looked != std::errc::no_such_file_or_directory) ||
        (type == std::filesystem::file_type::not_found && link)) {
        // A log that is there but cannot be reached is no empty report: the path and why.
        const int error = looked ? looked.value() : ENOENT;
        err << "tvl: " << utf8_from_ansi(visible_text(file_error(error, path).message())) << '\n';
        return kFailed;
    } else if (type == std::filesystem::file_type::not_found) {
        // Nothing logged yet is no failure: an empty report.
        err << "tvl: " << text(TCommandLine::tr("Kein Log: %1").arg(path_text(path))) << '\n';
    } else if (type == std::filesystem::file_type::directory) {
        err << "tvl: " << text(TCommandLine::tr("'%1' ist ein Ordner.").arg(path_text(path)))
            << '\n';
        return kFailed;
    } else if (type != std::filesystem::file_type::regular &&
               type != std::filesystem::file_type::fifo) {
        // A device never ends (/dev/zero) or is no log at all.
        err << "tvl: " << text(TCommandLine::tr("'%1' ist keine Datei.").arg(path_text(path)))
            << '\n';
        return kFailed;
    } else {
        // Each line that does not read is told as it is met, the first ones only: a log of
        // another kind must not flood the terminal, nor be held in memory.
        int64_t told = 0;
        // Handed to make_report() as a callback. told stops at the limit and serves just to cut
        // the output; the full count is result.skipped.
        const auto tell = [&](const report::TSkippedLine& line) {
            if (told < kSkippedLinesTold) {
                // The message shows the line visible, whatever bytes it holds.
                err << utf8_from_ansi(line.message()) << '\n';
                ++told;
            }
        };
        try {
            // Replaces the result filled in above. If the reading throws EInOutError, the function
            // returns without writing a report; lines already told stay on err.
            result =
                report::make_report(path, *grouping, filter, context.settings, today(context.clock),
                                    tell, parser.isSet(chart), cycle_start);
        } catch (const EInOutError& error) {
            // Most messages name the file already.
            const bool named =
                error.message().find(ansi_from_system_path(path)) != std::string::npos;
            // The path goes in front only if the message lacks it. The search above is done with
            // both in the ANSI encoding, as a path with umlauts would otherwise not be found in
            // the message.
            err << "tvl: " << (named ? std::string() : path + ": ")
                << utf8_from_ansi(visible_text(error.message())) << '\n';
            return kFailed;
        }
    }
    // With 25 unread lines, 20 were told and this says 5 more; with exactly 20 nothing is left to
    // say.
    if (result.skipped > kSkippedLinesTold) {
        err << text(TCommandLine::tr("... und %1 weitere Zeilen nicht lesbar.")
                        .arg(result.skipped - kSkippedLinesTold))
            << '\n';
    }
    // More than half, without a division that would round: 6 skipped of 10 gives 12 > 10 and the
    // hint, 5 of 10 gives 10 > 10 and none. It is a hint only; the report is still written.
    if (result.skipped > 0 && result.skipped * 2 > result.lines) {
        const TRegionalSettings& settings = context.settings;
        err << "tvl: "
            << text(TCommandLine::tr("Die meisten Zeilen lesen sich nicht mit den Datums- und "
                                     "Zeitformen von %1 (%2, %3); das Log stammt vielleicht von "
                                     "einem System mit anderen Einstellungen.")
                        .arg(QString::fromStdString(time_locale_name()),
                             QString::fromStdString(utf8_from_ansi(settings.short_date_format)),
                             QString::fromStdString(utf8_from_ansi(settings.long_time_format))))
            << '\n';
    }
    if (parser.isSet(chart)) {
        // Qt's charts need a QApplication; a plain QCoreApplication, or none at all, makes the
        // cast null. command_line_draws() lets a caller find out from the raw arguments which kind
        // to create.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            err << "tvl: "
                << text(TCommandLine::tr("Ein Diagramm braucht die Anwendung mit Fenstern."))
                << '\n';
            return kFailed;
        }
        // Days asked for are shown whole, sessions or not.
        const report::TChartData data = report::make_chart_data(result, filter.from, filter.to);
        const std::unique_ptr<QChart> drawn = make_chart(data, report::chart_title(data, filter));
        // An empty string means the file was written. The size was checked together with the
        // options, so it is not empty here.
        const std::string error = write_chart_file(*drawn, parser.value(chart), chart_size);
        if (!error.empty()) {
            // Most messages name the file already.
            const bool named = error.find(text(parser.value(chart))) != std::string::npos;
            err << "tvl: " << (named ? std::string() : text(parser.value(chart)) + ": ") << error
                << '\n';
            return kFailed;
        }
    } else {
        // Runs only without --chart; a chart leaves out empty, and its result is the file.
        out << formatter(result, context.settings);
    }
    // Holds for charts as well as text. Failures and wrong options have returned before this
    // point.
    return result.skipped == 0 ? kAnswered : kLinesSkipped;
}

}  // namespace

// Works on the raw arguments, so it can be asked before any Qt application exists. "report" must
// come first, the same place where answer_command_line() looks for it.
bool command_line_draws(int argc, const char* const* argv) {
    if (argc < 2 || std::string_view(argv[1]) != "report") {
        return false;
    }
    for (int k = 2; k < argc; ++k) {
        const std::string_view argument(argv[k]);
        // Covers "--chart FILE" and "--chart=FILE". The "=" belongs to the prefix so that a longer
        // option name beginning with the same letters does not match.
        if (argument == "--chart" || argument.starts_with("--chart=")) {
            return true;
        }
    }
    return false;
}

// Builds the entry's bytes without writing them; set_autostart() does that. Desktop entries are
// UTF-8, so the umlaut is spelled as its two bytes, and the "-" after it ends the hex escape. The
// program's path must pass through exec_argument(), or a space in it would split the command.
std::string autostart_entry(const std::string& program_file) {
    return std::string(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Tarvelo\n"
               "Comment=Times online sessions of dial-up and VPN connections\n"
               "Comment[de]=Misst die Online-Zeit von DF\xC3\x9C- und VPN-Verbindungen\n"
               "Exec=") +
           exec_argument(program_file) + "\nIcon=" + kApplicationId +
           "\n"
           "Terminal=false\n"
           "StartupNotify=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

namespace {

// "tvl status ...": tvl-service answers it, without loading Qt's GUI libraries for each call of a
// status bar. The one beside this program first, else the one on PATH; the log is this program's
// unless the call names one.
int hand_over_status(const QStringList& arguments, const TCommandLineContext& context,
                     std::ostream& err) {
#ifdef Q_OS_UNIX
    // Called by our name: what it says of the call begins with "tvl:", as our own lines do.
    std::vector<std::string> args{"tvl"};
    // Starts at 1 because "tvl" already stands in for the program's name; "status" itself is
    // passed on.
    for (qsizetype k = 1; k < arguments.size(); ++k) {
        args.push_back(QFile::encodeName(arguments.at(k)).toStdString());
    }
    if (!arguments.contains(QStringLiteral("--log")) &&
        !arguments.contains(QStringLiteral("--help")) &&
        !arguments.contains(QStringLiteral("-h"))) {
        // Option and path are two separate arguments. No shell reads them, so a path with spaces
        // needs no quotes.
        args.push_back("--log");
        args.push_back(log_file(context.location));
    }
    // These pointers lead into the strings of args, so args must be complete by now: another
    // push_back could move the strings and leave the pointers dangling.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // The exec functions find the end of the list by this null pointer.
    argv.push_back(nullptr);
    // Keeps the slash: /opt/tvl/tvl gives /opt/tvl/. With no slash in the path, npos + 1 wraps
    // round to 0 and the folder is empty.
    const std::string program_folder =
        context.program_file.substr(0, context.program_file.rfind('/') + 1);
    const std::string beside = program_folder + "tvl-service";
    // A successful exec replaces the process without flushing C++ streams, so text still buffered
    // would be lost. Exec returns only on failure: the second call is the fallback for the first,
    // and the error below is that of the second.
    std::cout.flush();
    ::execv(beside.c_str(), argv.data());
    ::execvp("tvl-service", argv.data());
    err << "tvl: tvl-service l\u00E4sst sich nicht starten: " << std::strerror(errno) << '\n';
#else
    (void)arguments;
    (void)context;
    err << "tvl: \"status\" gibt es nur unter Linux.\n";
#endif
    // Reached only when nothing was started; otherwise the exit status is the one tvl-service ends
    // with.
    return kFailed;
}

}  // namespace

// Sends status, budget and report to their own functions before the general parser sees them,
// since it would refuse their options. Every return but the last carries an exit status; the last
// leaves the status at its default and hands over the patterns to ignore.
TCommandLineAnswer answer_command_line(const QStringList& arguments,
                                       const TCommandLineContext& context, std::ostream& out,
                                       std::ostream& err) {
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("status")) {
        return {hand_over_status(arguments, context, err), {}};
    }
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("budget")) {
        // Program and command become one string in first place, and mid(2) drops the two
        // originals, so run_budget() gets just the budget's own arguments after its name.
        return {run_budget(
                    QStringList{arguments.first() + QStringLiteral(" budget")} + arguments.mid(2),
                    context, out, err),
                {}};
    }
    // "tvl report ..." has options of its own.
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("report")) {
        return {run_report(
                    QStringList{arguments.first() + QStringLiteral(" report")} + arguments.mid(2),
                    context, out, err),
                {}};
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        TCommandLine::tr("Misst, wie lange der Rechner über DFÜ-, Mobilfunk- und "
                         "VPN-Verbindungen online ist, und führt ein Log der "
                         "Sitzungen.\n\nLog: %1\nPrüfpunkt: %2")
            .arg(path_text(log_file(context.location)), path_text(tmp_file(context.location))));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption autostart(QStringLiteral("autostart"),
                                       TCommandLine::tr("Mit dem Desktop starten: on oder off."),
                                       QStringLiteral("on|off"));
    const QCommandLineOption ignore(
        QStringLiteral("ignore"),
        TCommandLine::tr("Diese Verbindung nicht zählen (Schnittstelle oder "
                         "NetworkManager-Name, Muster wie tailscale*); mehrfach möglich."),
        TCommandLine::tr("name"));
    parser.addOptions({autostart, ignore});
    parser.addPositionalArgument(
        QStringLiteral("report"),
        TCommandLine::tr("Online-Zeit nach Zeiträumen; tvl report --help."),
        QStringLiteral("[report]"));
    parser.addPositionalArgument(
        QStringLiteral("budget"),
        TCommandLine::tr("Das Stundenbudget je Abrechnungszyklus; tvl budget --help."),
        QStringLiteral("[budget]"));
    if (!parser.parse(arguments)) {
        std::string hint;
        const qsizetype report = arguments.indexOf(QStringLiteral("report"));
        // Index 0 is the program and index 1 was dealt with above, so a find here lies behind
        // other arguments. Not found is -1 and fails the test too.
        if (report > 1) {
            // "tvl --by day report": the report's options were given before it.
            QStringList reordered = arguments.mid(1);
            // reordered lacks the program's name, so each index is one lower. In "tvl --by day
            // report" the word is at 3, goes from place 2, and the hint reads "tvl report --by
            // day".
            reordered.removeAt(report - 1);
            hint =
                text(TCommandLine::tr("Die Optionen des Berichts stehen hinter report: %1")
                         .arg(QStringLiteral("tvl report ") + reordered.join(QLatin1Char(' ')))) +
                "\n";
        }
        return {bad_options(err, parser.errorText(), parser, hint), {}};
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << text(parser.helpText());
        return {kAnswered, {}};
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << "Tarvelo " << text(QCoreApplication::applicationVersion()) << '\n';
        return {kAnswered, {}};
    }
    // The positional names declared above are there for the help text; whatever is left over at
    // this point is refused.
    if (!parser.positionalArguments().isEmpty()) {
        return {bad_options(err,
                            TCommandLine::tr("Unbekanntes Argument '%1'.")
                                .arg(parser.positionalArguments().first()),
                            parser),
                {}};
    }
    // Ends the call once the entry is written or removed, so --ignore given beside it has no
    // effect.
    if (parser.isSet(autostart)) {
        return {set_autostart(parser.value(autostart), context, out, err, parser), {}};
    }
    TCommandLineAnswer answer;
    // values() returns one entry for each time the option was given. The patterns are passed on as
    // UTF-8 and not checked here.
    for (const QString& pattern : parser.values(ignore)) {
        answer.ignore.push_back(text(pattern));
    }
    return answer;
}

}  // namespace tvl
