// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

#include "platform/Messages.h"

// Code without Qt names a text a person sees as message_text(QT_TRANSLATE_NOOP(context, German))
// (with its arguments as Messages.h has them), the context a quoted name such as "tvl::Service"
// and the German a string literal, so that lupdate finds it for translations/tarvelo_en.ts, and the
// build turns the English of the .ts into the table below. Context "tvl::Messages" holds the
// libraries' texts, which are Windows-1252 (Messages.h); every other context's texts are UTF-8, as
// the source writes them and as the terminal shows them.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace tvl {

// What the language is chosen from; nullptr for a variable that is not set.
struct TLanguageEnvironment {
    const char* language = nullptr;     // LANGUAGE
    const char* lc_all = nullptr;       // LC_ALL
    const char* lc_messages = nullptr;  // LC_MESSAGES
    const char* lang = nullptr;         // LANG
};

// The tray program's rule, without Qt: the first interface language is LANGUAGE's first locale
// name, else that of LC_ALL, LC_MESSAGES or LANG (the first one set); German when it is German
// ("de", "de_DE.UTF-8", "de:en"), English for "C", "POSIX", nothing set and everything else.
bool german_interface(const TLanguageEnvironment& environment);

// The same for this process: its environment (on Windows, the user's interface language).
bool german_interface_from_environment();

// The English of every text the programs without Qt show, made from translations/tarvelo_en.ts
// at build time (cmake/EnglishTexts.cmake), sorted as use_message_table wants it.
std::span<const TMessageText> english_texts();

// Puts the English table behind message_text, or takes it away again for German.
void use_english_texts(bool english);

// The language the rule chooses for this process, put in place: the first thing every program
// without Qt does in main(). True for German.
bool use_interface_language();

}  // namespace tvl
