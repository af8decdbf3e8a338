// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tvl {

// One option of a command: "--by <gruppe>" with its help line. The texts are the ones shown,
// already in the interface's language.
struct TOption {
    std::vector<std::string> names;  // "h", "help": one letter is a short option
    std::string description;
    std::string value_name;  // empty: the option takes no value
    std::string default_value;
};

// An argument after the options, as the help lists it.
struct TPositional {
    std::string name;
    std::string description;
    std::string syntax;  // as the usage line shows it
};

// The command line of one command, read the way the tray program's Qt parser read it, so that
// scripts and users see the same errors and the same help as before: "--name value",
// "--name=value", "-h", "--" ends the options. The help text has Qt's layout too (names in a
// column, descriptions wrapped at 79 columns).
class TOptionParser {
public:
    // usage_head is what the usage line begins with ("tvl report").
    TOptionParser(std::string usage_head, std::string description);

    void add_help_option();
    void add_version_option();
    void add_option(TOption option);
    void add_positional(TPositional positional);

    // False with error_text() set when the line does not read; arguments without the program
    // and the command's name.
    bool parse(const std::vector<std::string>& arguments);
    const std::string& error_text() const { return error_; }

    bool is_set(const std::string& name) const;
    // The last value given, else the default.
    std::string value(const std::string& name) const;
    std::vector<std::string> values(const std::string& name) const;
    const std::vector<std::string>& positional_arguments() const { return positional_; }

    std::string help_text() const;

private:
    const TOption* find(const std::string& name) const;

    std::string usage_head_;
    std::string description_;
    std::vector<TOption> options_;
    std::vector<TPositional> positionals_;
    // The options seen, by their first name, with the value each time.
    std::vector<std::pair<std::string, std::string>> given_;
    std::vector<std::string> positional_;
    std::string error_;
};

}  // namespace tvl
