// SPDX-License-Identifier: GPL-3.0-or-later
#include "WideText.h"

#include <windows.h>

#include "platform/Ansi.h"

namespace tvl {

std::wstring wide_from_ansi(std::string_view ansi) {
    const std::string utf8 = utf8_from_ansi(ansi);
    // MultiByteToWideChar rejects a source length of 0, so empty text never reaches it.
    if (utf8.empty()) {
        return {};
    }
    // Measures only. With an explicit byte count no terminator is counted: "\xE4" becomes two
    // UTF-8 bytes and gives length 1.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string ansi_from_wide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    // The size is counted in UTF-8 bytes, not characters: a lone euro sign is one wide unit but
    // gives length 3.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return ansi_from_utf8(utf8);
}

}  // namespace tvl
