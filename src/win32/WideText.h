// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tvl {

// The program's Windows-1252 texts as the -W calls of the system take them, and back: through
// UTF-8 (Ansi.h), so every byte keeps the character it has everywhere else in the program.
std::wstring wide_from_ansi(std::string_view ansi);
std::string ansi_from_wide(std::wstring_view wide);

}  // namespace tvl
