// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tvl {

// Windows-1252 is the program's byte encoding (files, comments, messages); the system and the
// windows speak UTF-8. These two are the one place where the two meet. The five bytes that
// Windows-1252 leaves unassigned map to the C1 controls of the same number, so every byte
// survives a round trip.

// The Unicode character of one byte.
char32_t code_point_of(unsigned char byte);

// Each byte becomes its character in UTF-8.
std::string utf8_from_ansi(std::string_view ansi);

// Each character becomes its byte; a character Windows-1252 lacks, or a malformed sequence,
// becomes "?".
std::string ansi_from_utf8(std::string_view utf8);

}  // namespace tvl
