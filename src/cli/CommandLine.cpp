// SPDX-License-Identifier: GPL-3.0-or-later
// The command line without a command: --help, --version, --autostart, and the options of the
// tray program, which then runs. The commands have files of their own.
#include "CommandLine.h"

#include <algorithm>
#include <string_view>

#include "Commands.h"
#include "log/LogFiles.h"
#include "platform/LogLocation.h"
#include "platform/SettingsFile.h"
#include "platform/Texts.h"
#include "platform/Version.h"

namespace tvl {

// Answers the program's command line. A first argument that names a command passes the remaining
// ones to that command's function; otherwise the general options are parsed and either answered
// here or, as the names to ignore, returned to the caller. The helpers before that are shared with
// the commands: add_file_options must run before the parser parses, files_in_use after it, and
// bad_options ends a call that cannot be understood. command_line_draws stands apart and looks at
// the raw arguments, with neither parser nor context.
std::string own_log_file(const TCommandLineContext& context) {
    return path_beside_program(context.location.base, "log");
}

// Error, hint and help all go to err, so that out stays empty for whoever reads the answer there.
// The hint must bring its own line end, because the help follows it directly. The status is
// returned so that a caller can pass it on in one statement.
int bad_options(std::ostream& err, const std::string& error, const TOptionParser& parser,
                const std::string& hint) {
    err << "tvl: " << error << '\n' << hint << parser.help_text();
    return kBadOptions;
}

// The counterpart of files_in_use, which asks the parser for these names. "system" is a mere
// switch, while "config" names a value and so takes one.
void add_file_options(TOptionParser& parser) {
    parser.add_option(
        {{"system"},
         message_text(QT_TRANSLATE_NOOP(
             "tvl::TCommandLine",
             "Das Log und die Einstellungen des Systemdienstes (tarvelo-system.service).")),
         {},
         {}});
    parser.add_option({{"config"},
                       message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                                      "Eine andere Einstellungsdatei als die "
                                                      "eigene.")),
                       message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "datei")),
                       {}});
}

// Returns an error text, or an empty one once files is filled in. Both checks come before the
// first assignment, so files is unchanged after an error.
std::string files_in_use(const TOptionParser& parser, const TCommandLineContext& context,
                         TFilesInUse& files) {
    if (parser.is_set("system") && parser.is_set("config")) {
        return message_text(
            QT_TRANSLATE_NOOP("tvl::TCommandLine", "--system und --config gehen nicht zusammen."));
    }
    // An empty value, as in "--config=", would otherwise become the path of the settings file.
    if (parser.is_set("config") && parser.value("config").empty()) {
        return message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "--config braucht eine Datei."));
    }
    files.system = parser.is_set("system");
    // --config moves the settings alone: with "--config a.ini" the log is still the user's own and
    // only settings_file becomes a.ini. --system switches both.
    files.log_file = files.system ? context.system_log_file : own_log_file(context);
    files.settings_file = files.system              ? context.system_settings_file
                          : parser.is_set("config") ? parser.value("config")
                                                    : settings_file_of(context.folders);
    return {};
}

// True when the arguments ask the report for a chart. The command has to be the first argument,
// the same place where answer_command_line looks for it.
bool command_line_draws(int argc, const char* const* argv) {
    if (argc < 2 || std::string_view(argv[1]) != "report") {
        return false;
    }
    for (int k = 2; k < argc; ++k) {
        const std::string_view argument(argv[k]);
        // What follows "--" is no option any more: "report -- --chart" draws nothing.
        if (argument == "--") {
            return false;
        }
        // Covers "--chart x.svg" and "--chart=x.svg". The equals sign is part of the prefix, so
        // that a longer option name beginning with the same letters does not match.
        if (argument == "--chart" || argument.starts_with("--chart=")) {
            return true;
        }
    }
    return false;
}

TCommandLineAnswer answer_command_line(const std::vector<std::string>& arguments,
                                       const TCommandLineContext& context, std::ostream& out,
                                       std::ostream& err) {
    const std::string program = arguments.empty() ? std::string("tvl") : arguments.front();
    using TCommand = int (*)(const std::vector<std::string>&, const std::string&,
                             const TCommandLineContext&, std::ostream&, std::ostream&);
    // All commands share one signature, so a new one needs a row here, and a positional below to
    // appear in the help.
    static const std::pair<const char*, TCommand> commands[] = {
        {"report", run_report},
        {"status", run_status},
        {"budget", run_budget},
    };
    for (const auto& [name, command] : commands) {
        // Only the first place counts: in "tvl --ignore x report" the word goes to the parser
        // below and ends as an unknown argument.
        if (arguments.size() > 1 && arguments[1] == name) {
            // The command gets what follows its name, and "tvl report" as the name it was called
            // by. For "tvl report --by day" that leaves "--by" and "day".
            return {command(std::vector<std::string>(arguments.begin() + 2, arguments.end()),
                            program + ' ' + name, context, out, err),
                    {}};
        }
    }

    TOptionParser parser(
        program,
        message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                       "Misst, wie lange der Rechner über DFÜ-, Mobilfunk- und "
                                       "VPN-Verbindungen online ist, und führt ein Log der "
                                       "Sitzungen.\n\nLog: %1\nPrüfpunkt: %2"),
                     {own_log_file(context), path_beside_program(context.location.base, "tmp")}));
    parser.add_help_option();
    parser.add_version_option();
    parser.add_option({{"autostart"},
                       message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                                      "Mit dem Desktop starten: on oder off.")),
                       "on|off",
                       {}});
    parser.add_option({{"ignore"},
                       message_text(QT_TRANSLATE_NOOP(
                           "tvl::TCommandLine",
                           "Diese Verbindung nicht zählen (Schnittstelle oder "
                           "NetworkManager-Name, Muster wie tailscale*); mehrfach möglich.")),
                       message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "name")),
                       {}});
    // The three positionals are declared for the help text. A command in its proper place has
    // returned above, so none is run from here.
    parser.add_positional(
        {"report",
         message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                        "Online-Zeit nach Zeiträumen; tvl report --help.")),
         "[report]"});
    parser.add_positional(
        {"status",
         message_text(QT_TRANSLATE_NOOP(
             "tvl::TCommandLine",
             "Die laufende Sitzung in einer Zeile, für Statusleisten; tvl status --help.")),
         "[status]"});
    parser.add_positional(
        {"budget",
         message_text(QT_TRANSLATE_NOOP(
             "tvl::TCommandLine", "Das Stundenbudget je Abrechnungszyklus; tvl budget --help.")),
         "[budget]"});
    // Leaves out the program's name. An empty list has none, and begin() + 1 would then lie past
    // its end.
    const std::vector<std::string> given(arguments.begin() + (arguments.empty() ? 0 : 1),
                                         arguments.end());
    if (!parser.parse(given)) {
        std::string hint;
        // This parser does not know the report's options, so they fail here when they stand before
        // the command; the hint shows the call in the right order.
        const auto report = std::find(given.begin(), given.end(), "report");
        if (report != given.end()) {
            // "tvl --by day report": the report's options were given before it.
            std::string reordered = "tvl report";
            // Compares positions and not words, so just the first "report" is moved: "--by day
            // report" becomes "tvl report --by day", and a later "report" that is a value stays.
            for (auto k = given.begin(); k != given.end(); ++k) {
                if (k != report) {
                    reordered += ' ' + *k;
                }
            }
            hint = message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                                  "Die Optionen des Berichts stehen hinter "
                                                  "report: %1"),
                                {reordered}) +
                   "\n";
        }
        return {bad_options(err, parser.error_text(), parser, hint), {}};
    }
    // Help and version come before anything that acts: "tvl --help --autostart on" prints the help
    // and writes no entry.
    if (parser.is_set("help")) {
        out << parser.help_text();
        return {kAnswered, {}};
    }
    if (parser.is_set("version")) {
        out << "Tarvelo " << TVL_VERSION << '\n';
        return {kAnswered, {}};
    }
    // Ahead of --autostart, so that a stray word stops the call before the entry is changed.
    if (!parser.positional_arguments().empty()) {
        return {bad_options(err,
                            message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                                           "Unbekanntes Argument '%1'."),
                                         {parser.positional_arguments().front()}),
                            parser),
                {}};
    }
    // Setting the entry is a whole answer: names given with --ignore are not passed on in this
    // case.
    if (parser.is_set("autostart")) {
        return {set_autostart(parser.value("autostart"), context, out, err, parser), {}};
    }
    // Nothing was answered, so the status keeps its default and the caller gets each name given
    // with --ignore.
    TCommandLineAnswer answer;
    answer.ignore = parser.values("ignore");
    return answer;
}

}  // namespace tvl
