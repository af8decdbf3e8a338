// SPDX-License-Identifier: GPL-3.0-or-later
#include "OptionParser.h"

#include <algorithm>

#include "platform/Texts.h"

namespace tvl {
namespace {

// Reads one command's arguments against the options added beforehand and lays out the help from
// that same list. The options have to be added before parse(), which files every option it meets
// in given_ under the option's first name. is_set(), value() and values() go through find() to
// that first name too, so it makes no difference which spelling the user typed or the caller asks
// for. help_text() needs no parse(). It measures all name columns first and then lets wrap_text()
// set each entry beside them, counting characters instead of bytes because the texts are UTF-8.
std::string text(const char* german) {
    return message_text(german);
}

std::string text(const char* german, std::initializer_list<std::string_view> args) {
    return message_text(german, args);
}

// Characters, not bytes, as a terminal shows UTF-8.
size_t width_of(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx, so only bytes that begin a character are counted:
    // "für" is four bytes and gives 3.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The byte index of the character at position k.
size_t byte_of(std::string_view text, size_t k) {
    // Steps over one lead byte and its continuation bytes per character. In "für", k = 2 gives
    // byte 3, because the "ü" takes bytes 1 and 2. A k beyond the end stops at text.size(), which
    // substr() still accepts as a start.
    size_t at = 0;
    for (; at < text.size() && k > 0; --k) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;
        }
    }
    return at;
}

bool is_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string left_justified(const std::string& text, size_t width) {
    const size_t has = width_of(text);
    // A text that is already too wide comes back uncut; the subtraction runs only when has is
    // smaller, so it cannot wrap around.
    return has >= width ? text : text + std::string(width - has, ' ');
}

// One entry of the help: the names in their column, the description wrapped beside it, as
// Qt's parser lays it out.
std::string wrap_text(const std::string& names, size_t name_width, const std::string& description) {
    const std::string indentation = "  ";
    size_t name_index = 0;
    // Hands out the names in pieces of at most name_width characters, one for each output line.
    // Once they are used up it returns an empty piece, which left_justified() turns into blanks,
    // so the description's later lines stay in their column.
    const auto next_name_section = [&] {
        const size_t from = byte_of(names, name_index);
        const size_t to = byte_of(names, name_index + name_width);
        std::string section = names.substr(from, to - from);
        name_index += width_of(section);
        return section;
    };
    // The description as characters, each with its bytes.
    std::vector<std::string> chars;
    for (size_t k = 0; k < description.size();) {
        size_t end = k + 1;
        while (end < description.size() &&
               (static_cast<unsigned char>(description[end]) & 0xC0) == 0x80) {
            ++end;
        }
        chars.push_back(description.substr(k, end - k));
        k = end;
    }
    const auto slice = [&](size_t from, size_t count) {
        std::string part;
        for (size_t k = from; k < from + count && k < chars.size(); ++k) {
            part += chars[k];
        }
        return part;
    };
    // Only single-byte characters can be a space here, so a no-break space, two bytes in UTF-8,
    // never becomes a place to wrap.
    const auto space_at = [&](size_t k) { return chars[k].size() == 1 && is_space(chars[k][0]); };

    std::string text;
    size_t line_start = 0;
    std::optional<size_t> last_breakable;
    // What the description may take of the 79 columns after the indentation, the name column and
    // one blank: a name_width of 20 leaves 79 - 23 = 56. help_text() caps name_width at 50, so at
    // least 26 remain.
    const long max = 79 - static_cast<long>(indentation.size() + name_width + 1);
    long x = 0;
    const size_t len = chars.size();
    for (size_t i = 0; i < len; ++i) {
        ++x;
        // A newline counts as a space too and is remembered as a possible break.
        if (space_at(i)) {
            last_breakable = i;
        }
        std::optional<size_t> break_at;
        size_t next_line_start = 0;
        // The line has grown past max, so it ends at its last space; that space is dropped by
        // starting the next line one character later.
        if (x > max && last_breakable) {
            break_at = *last_breakable;
            next_line_start = *last_breakable + 1;
        } else if ((x > max - 1 && !last_breakable) || i == len - 1) {
            // Either the line holds no space and is cut after exactly max characters, or the
            // description ends here and the rest is put out.
            break_at = i + 1;
            next_line_start = i + 1;
        } else if (chars[i] == "\n") {
            // A newline in the text ends the line early and is not copied, since each output line
            // gets its own.
            break_at = i;
            next_line_start = i + 1;
        }
        if (break_at) {
            text += indentation + left_justified(next_name_section(), name_width) + ' ';
            text += slice(line_start, *break_at - line_start) + '\n';
            x = 0;
            // The remembered space belongs to the finished line. Kept, it could lie before
            // line_start, and the length passed to slice() would wrap around.
            last_breakable.reset();
            line_start = next_line_start;
            if (line_start < len && space_at(line_start)) {
                ++line_start;  // no line begins with a space
            }
            i = line_start;
        }
    }
    // Names longer than the description's lines go on alone below it. An empty description never
    // enters the loop above, so its names are put out entirely here.
    while (name_index < width_of(names)) {
        text += indentation + next_name_section() + '\n';
    }
    return text;
}

}  // namespace

TOptionParser::TOptionParser(std::string usage_head, std::string description)
    : usage_head_(std::move(usage_head)), description_(std::move(description)) {}

void TOptionParser::add_help_option() {
    add_option(
        {{"h", "help"},
         text(QT_TRANSLATE_NOOP("tvl::TOptions", "Zeigt Hilfe zu den Kommandozeilenoptionen an.")),
         {},
         {}});
}

void TOptionParser::add_version_option() {
    add_option({{"v", "version"},
                text(QT_TRANSLATE_NOOP("tvl::TOptions", "Zeigt Versionsinformation an.")),
                {},
                {}});
}

void TOptionParser::add_option(TOption option) {
    // The first name serves as the key in given_, so it should belong to one option only; with a
    // name used twice, find() returns the option added first.
    options_.push_back(std::move(option));
}

void TOptionParser::add_positional(TPositional positional) {
    positionals_.push_back(std::move(positional));
}

const TOption* TOptionParser::find(const std::string& name) const {
    // Names are compared without their dashes. The pointer points into options_ and holds only
    // until another option is added.
    for (const TOption& option : options_) {
        if (std::find(option.names.begin(), option.names.end(), name) != option.names.end()) {
            return &option;
        }
    }
    return nullptr;
}

bool TOptionParser::parse(const std::vector<std::string>& arguments) {
    // The results of an earlier call are dropped, so one parser can read several lines in turn.
    given_.clear();
    positional_.clear();
    error_.clear();
    // Unknown options are collected and told together at the end, while a missing or unexpected
    // value ends the reading at once and is then the only error told.
    std::vector<std::string> unknown;
    bool options_end = false;
    for (size_t k = 0; k < arguments.size(); ++k) {
        const std::string& argument = arguments[k];
        // A lone "-" and an empty argument are shorter than two characters and count as
        // positional, as does everything after "--".
        if (options_end || argument.size() < 2 || argument[0] != '-') {
            positional_.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_end = true;
            continue;
        }
        if (argument.starts_with("--")) {
            const size_t equals = argument.find('=');
            // For "--by=day" equals is 4, so the name is the equals - 2 = 2 characters "by".
            // Without "=" the name runs to the end.
            const std::string name =
                argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const TOption* option = find(name);
            if (option == nullptr) {
                unknown.push_back(name);
                continue;
            }
            // An option without a value is stored with an empty one, so that is_set() finds it;
            // "--help=x" is an error.
            if (option->value_name.empty()) {
                if (equals != std::string::npos) {
                    error_ = text(QT_TRANSLATE_NOOP("tvl::TOptions", "Wert unerwartet nach '%1'."),
                                  {"--" + name});
                    return false;
                }
                given_.emplace_back(option->names.front(), std::string());
            } else if (equals != std::string::npos) {
                given_.emplace_back(option->names.front(), argument.substr(equals + 1));
            } else if (k + 1 < arguments.size()) {
                // The next argument is taken as the value whatever it begins with, and ++k keeps
                // the loop from reading it again as an option.
                given_.emplace_back(option->names.front(), arguments[++k]);
            } else {
                error_ = text(QT_TRANSLATE_NOOP("tvl::TOptions", "Nach '%1' fehlt der Wert."),
                              {argument});
                return false;
            }
            continue;
        }
        // "-hv": short options together; one that takes a value takes the rest or the next.
        for (size_t at = 1; at < argument.size(); ++at) {
            const std::string name(1, argument[at]);
            const TOption* option = find(name);
            if (option == nullptr) {
                unknown.push_back(name);
                continue;
            }
            if (option->value_name.empty()) {
                given_.emplace_back(option->names.front(), std::string());
                continue;
            }
            if (at + 1 < argument.size()) {
                // With an option x that takes a value, "-x5" and "-x=5" both give "5", and "-x="
                // gives an empty value.
                given_.emplace_back(option->names.front(),
                                    argument.substr(at + (argument[at + 1] == '=' ? 2 : 1)));
            } else if (k + 1 < arguments.size()) {
                given_.emplace_back(option->names.front(), arguments[++k]);
            } else {
                error_ = text(QT_TRANSLATE_NOOP("tvl::TOptions", "Nach '%1' fehlt der Wert."),
                              {"-" + name});
                return false;
            }
            // The value has used up the rest of the argument, so no further letters are read from
            // it.
            break;
        }
    }
    if (unknown.size() == 1) {
        error_ = text(QT_TRANSLATE_NOOP("tvl::TOptions", "Unbekannte Option '%1'."), {unknown[0]});
    } else if (!unknown.empty()) {
        std::string names;
        for (const std::string& name : unknown) {
            names += (names.empty() ? "" : ", ") + name;
        }
        error_ = text(QT_TRANSLATE_NOOP("tvl::TOptions", "Unbekannte Optionen: %1."), {names});
    }
    return error_.empty();
}

bool TOptionParser::is_set(const std::string& name) const {
    const TOption* option = find(name);
    // True only for an option that was typed. A default does not count, which lets a caller tell
    // "--size 1200x600" from no --size at all.
    return option != nullptr && std::any_of(given_.begin(), given_.end(), [&](const auto& given) {
               return given.first == option->names.front();
           });
}

std::string TOptionParser::value(const std::string& name) const {
    // When an option is repeated the last one wins: "--by day --by week" gives "week". A name that
    // was never added gives an empty string.
    const std::vector<std::string> all = values(name);
    if (!all.empty()) {
        return all.back();
    }
    const TOption* option = find(name);
    return option != nullptr ? option->default_value : std::string();
}

std::vector<std::string> TOptionParser::values(const std::string& name) const {
    std::vector<std::string> all;
    const TOption* option = find(name);
    if (option == nullptr) {
        return all;
    }
    // Keeps the order of the command line, which value() relies on to find the last one.
    for (const auto& [first, value] : given_) {
        if (first == option->names.front()) {
            all.push_back(value);
        }
    }
    return all;
}

std::string TOptionParser::help_text() const {
    std::string usage = usage_head_;
    if (!options_.empty()) {
        usage += ' ' + text(QT_TRANSLATE_NOOP("tvl::TOptions", "[Optionen]"));
    }
    for (const TPositional& positional : positionals_) {
        usage += ' ' + positional.syntax;
    }
    std::string help = text(QT_TRANSLATE_NOOP("tvl::TOptions", "Aufruf: %1"), {usage}) + '\n';
    if (!description_.empty()) {
        help += description_ + '\n';
    }
    help += '\n';
    if (!options_.empty()) {
        help += text(QT_TRANSLATE_NOOP("tvl::TOptions", "Optionen:")) + '\n';
    }
    std::vector<std::string> names;
    size_t longest = 0;
    for (const TOption& option : options_) {
        std::string joined;
        for (const std::string& name : option.names) {
            // Gives "-h, --help", or "--by <gruppe>" when the option takes a value.
            joined +=
                (joined.empty() ? "" : ", ") + std::string(name.size() == 1 ? "-" : "--") + name;
        }
        if (!option.value_name.empty()) {
            joined += " <" + option.value_name + '>';
        }
        longest = std::max(longest, width_of(joined));
        names.push_back(std::move(joined));
    }
    for (const TPositional& positional : positionals_) {
        longest = std::max(longest, width_of(positional.name));
    }
    // One column more than the widest name, but at most 50, so that a very long name is split over
    // lines instead of squeezing out the descriptions. Options and arguments share the width and
    // line up.
    const size_t name_width = std::min<size_t>(50, longest + 1);
    for (size_t k = 0; k < options_.size(); ++k) {
        help += wrap_text(names[k], name_width, options_[k].description);
    }
    if (!positionals_.empty()) {
        if (!options_.empty()) {
            help += '\n';
        }
        help += text(QT_TRANSLATE_NOOP("tvl::TOptions", "Argumente:")) + '\n';
        for (const TPositional& positional : positionals_) {
            help += wrap_text(positional.name, name_width, positional.description);
        }
    }
    return help;
}

}  // namespace tvl
