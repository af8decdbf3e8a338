// SPDX-License-Identifier: GPL-3.0-or-later
#include "Texts.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tvl {
namespace {

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_separator(char c) {
    return c == '_' || c == '-' || c == '.' || c == '@';
}

// The language of a locale name as Qt reads one ("de", "de_DE.UTF-8", "de-AT@euro"): the part
// before the first separator, two or three letters or digits. Empty for a name Qt does not take
// ("C", "POSIX", "", "german"), which then says nothing.
std::string_view language_of(std::string_view name) {
    std::size_t end = 0;
    while (end < name.size() && !is_separator(name[end])) {
        if (!is_letter_or_digit(name[end])) {
            return {};
        }
        ++end;
    }
    if (end != 2 && end != 3) {
        return {};
    }
    return name.substr(0, end);
}

bool is_german(std::string_view language) {
    return language.size() == 2 && (language[0] == 'd' || language[0] == 'D') &&
           (language[1] == 'e' || language[1] == 'E');
}

std::string_view set_or_empty(const char* value) {
    return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

bool german_interface(const TLanguageEnvironment& environment) {
    const std::string_view languages = set_or_empty(environment.language);
    // The first name of LANGUAGE that reads decides ("de:en" is German). Names that all fail to
    // read make it English, as Qt's fallback to the C locale does; only LANGUAGE=":" says nothing.
    bool named = false;
    for (std::size_t from = 0; from < languages.size();) {
        const std::size_t colon = std::min(languages.find(':', from), languages.size());
        const std::string_view name = languages.substr(from, colon - from);
        const std::string_view language = language_of(name);
        if (!language.empty()) {
            return is_german(language);
        }
        named = named || !name.empty();
        from = colon + 1;
    }
    if (named) {
        return false;
    }
    std::string_view messages = set_or_empty(environment.lc_all);
    if (messages.empty()) {
        messages = set_or_empty(environment.lc_messages);
    }
    if (messages.empty()) {
        messages = set_or_empty(environment.lang);
    }
    return is_german(language_of(messages));
}

bool german_interface_from_environment() {
#ifdef _WIN32
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_GERMAN;
#else
    return german_interface({std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                             std::getenv("LC_MESSAGES"), std::getenv("LANG")});
#endif
}

void use_english_texts(bool english) {
    use_message_table(english ? english_texts() : std::span<const TMessageText>());
}

bool use_interface_language() {
    const bool german = german_interface_from_environment();
    use_english_texts(!german);
    return german;
}

}  // namespace tvl
