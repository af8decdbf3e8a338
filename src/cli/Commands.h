// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands of the command line, one file each. arguments are those after the command's
// name; called_as is how the usage line names the call ("tvl report").
#include <ostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "OptionParser.h"

namespace tvl {

// One line saying what, then how it is used, on err; the status for wrong options.
int bad_options(std::ostream& err, const std::string& error, const TOptionParser& parser,
                const std::string& hint = {});

// --system and --config, as report, status and budget take them.
void add_file_options(TOptionParser& parser);
// The files the options name; an error's text when they do not go together.
std::string files_in_use(const TOptionParser& parser, const TCommandLineContext& context,
                         TFilesInUse& files);

int run_report(const std::vector<std::string>& arguments, const std::string& called_as,
               const TCommandLineContext& context, std::ostream& out, std::ostream& err);
int run_status(const std::vector<std::string>& arguments, const std::string& called_as,
               const TCommandLineContext& context, std::ostream& out, std::ostream& err);
int run_budget(const std::vector<std::string>& arguments, const std::string& called_as,
               const TCommandLineContext& context, std::ostream& out, std::ostream& err);
int set_autostart(const std::string& value, const TCommandLineContext& context, std::ostream& out,
                  std::ostream& err, const TOptionParser& parser);

// The autostart entry that starts this program file with the desktop.
std::string autostart_entry(const std::string& program_file);

}  // namespace tvl
