// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tvl {

// The texts the libraries without Qt show to a person: errors, the viewer's summary, the report's
// headings. Each is named by its German text, which is also what it reads until the program puts
// another language's text in its place (from Qt's translation, at start-up). Windows-1252, as
// every message of the libraries; "%1", "%2" ... stand for what is filled in.

// The text shown for german.
std::string message_text(std::string_view german);

// The same with %1, %2 ... replaced by args, in one pass: an argument that itself holds "%2"
// stays as it is.
std::string message_text(std::string_view german, std::initializer_list<std::string_view> args);

// Shown for german from now on; an empty text takes it back.
void set_message_text(std::string_view german, std::string shown);

// Forgets every text set_message_text gave; a table (below) stays.
void clear_message_texts();

// One text of a table, as message_text names it and as it is shown.
struct TMessageText {
    std::string_view german;
    std::string_view shown;
};

// Consulted for a text that set_message_text gave nothing: the build's English of every text
// (Texts.h). Sorted by german's bytes; it must outlive its use. An empty table ends it.
void use_message_table(std::span<const TMessageText> sorted);

}  // namespace tvl
