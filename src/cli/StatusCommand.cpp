// SPDX-License-Identifier: GPL-3.0-or-later
// "tvl status": the running session (or today's time) in one line, for status bars. Asked of the
// program that holds the log over its socket, as tvl-service's status does it.
#include <sys/stat.h>

#include "Commands.h"
#include "platform/Texts.h"
#include "service/Status.h"

namespace tvl {

// Turns one call's arguments into checked values and hands them to the tvl::run_status overload
// that produces the status line. The checks run in a fixed order: parsing, help, stray words, the
// format, the file options, then the log file itself, and the first that fails ends the call.
// Usage errors go through bad_options together with the parser, while an unsuitable log file gets
// its own message on err and kFailed. Until the final call, only the help text is written to out.
int run_status(const std::vector<std::string>& arguments, const std::string& called_as,
               const TCommandLineContext& context, std::ostream& out, std::ostream& err) {
    TOptionParser parser(
        called_as,
        message_text(QT_TRANSLATE_NOOP(
            "tvl::TCommandLine",
            "Die laufende Sitzung des Programms, das das Log führt (Tarvelo im Infobereich oder "
            "tvl-service), in einer Zeile für Statusleisten; ohne laufendes Programm die heutige "
            "Zeit aus dem Log.")));
    parser.add_help_option();
    // The last field is the default, so value("format") gives "text" when the option is absent and
    // passes the check below.
    parser.add_option(
        {{"format"},
         message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                        "Ausgabe: text (Vorgabe) oder json (mit dem Budget).")),
         message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "form")),
         "text"});
    parser.add_option(
        {{"follow"},
         message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                        "Weiter fragen, jede Sekunde; eine Zeile, sooft sich "
                                        "etwas ändert.")),
         {},
         {}});
    parser.add_option({{"log"},
                       message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                                      "Ein anderes Log als das des Programms.")),
                       message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "datei")),
                       {}});
    add_file_options(parser);
    if (!parser.parse(arguments)) {
        return bad_options(err, parser.error_text(), parser);
    }
    // Comes before the other checks, so "--help" with a stray word or "--format xml" still prints
    // the help; an option the parser rejects has already ended the call.
    if (parser.is_set("help")) {
        out << parser.help_text() << '\n'
            << message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                              "Beispiel:\n"
                                              "  tvl status\n"
                                              "  tvl status --format json --follow\n"
                                              "  tvl status --system\n"));
        return kAnswered;
    }
    if (!parser.positional_arguments().empty()) {
        return bad_options(
            err,
            message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "Unbekanntes Argument '%1'."),
                         {parser.positional_arguments().front()}),
            parser);
    }
    const std::string format = parser.value("format");
    // The comparison is exact, so "JSON" is refused. Without this check it would pass as text,
    // since only "json" is tested for later.
    if (format != "text" && format != "json") {
        return bad_options(
            err,
            message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "--format ist text oder json.")),
            parser);
    }
    TFilesInUse files;
    const std::string not_together = files_in_use(parser, context, files);
    if (!not_together.empty()) {
        return bad_options(err, not_together, parser);
    }
    // Must follow files_in_use, which fills files: only log_file is replaced here, and
    // settings_file stays as chosen there.
    if (parser.is_set("log")) {
        files.log_file = parser.value("log");
        if (files.log_file.empty()) {
            return bad_options(
                err,
                message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "--log braucht eine Datei.")),
                parser);
        }
    }
    // The log is a regular file: a device would be read without end.
    struct stat log_info {};
    // stat follows symbolic links, so a link to a regular file passes, while a folder or a pipe is
    // refused. If stat fails, as for a missing file, the path goes on to the call below.
    if (::stat(files.log_file.c_str(), &log_info) == 0 && !S_ISREG(log_info.st_mode)) {
        err << "tvl: "
            << message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "'%1' ist keine Datei."),
                            {files.log_file})
            << '\n';
        return kFailed;
    }
    return tvl::run_status(files.log_file, files.settings_file, format == "json",
                           parser.is_set("follow"), context.settings, context.clock, out,
                           context.out_fd, "tvl");
}

}  // namespace tvl
