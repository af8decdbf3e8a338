// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/RegionalSettings.h"

namespace tvl::fuzz {

// The fuzzer's bytes, taken from the front piece by piece; past the end every piece is zero
// or empty, so any input is a whole run.
class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return bytes_.empty(); }
    uint8_t byte() {
        if (bytes_.empty()) {
            return 0;
        }
        const auto b = static_cast<uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return b;
    }
    uint32_t number(int bytes) {
        uint32_t n = 0;
        for (int i = 0; i < bytes; ++i) {
            n = n << 8 | byte();
        }
        return n;
    }
    // Up to the next byte 0 (which is dropped), or the rest.
    std::string text() {
        const size_t end = bytes_.find('\0');
        std::string piece(bytes_.substr(0, end));
        bytes_.remove_prefix(end == std::string_view::npos ? bytes_.size() : end + 1);
        return piece;
    }
    // At most length bytes.
    std::string bytes(size_t length) {
        std::string piece(bytes_.substr(0, length));
        bytes_.remove_prefix(piece.size());
        return piece;
    }
    std::string rest() { return bytes(bytes_.size()); }

private:
    std::string_view bytes_;
};

// Stops the run with a message that says which property broke; libFuzzer keeps the input.
[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

inline std::string shown(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Regional settings the program meets: those of the usual locales and odd but valid ones.
inline const TRegionalSettings kSettings[] = {
    {"dd.MM.yyyy", '.', "HH:mm:ss", ':', "", ""},             // de_DE, the fallback
    {"MM/dd/yyyy", '/', "hh:mm:ss tt", ':', "AM", "PM"},      // en_US
    {"dd.MM.yyyy", '.', "HH.mm.ss", '.', "", ""},             // fi_FI
    {"yyyy-MM-dd", '-', "HH:mm:ss", ':', "", ""},             // sv_SE, ISO
    {"MM/dd/yy", '/', "HH:mm:ss", ':', "AM", "PM"},           // C
    {"d.M.yyyy", '.', "H:mm:ss", ':', "", ""},                // one-digit forms
    {"yyyy. MM. dd.", '.', "tt h:mm:ss", ':', "de.", "du."},  // hu_HU-like, marker first
    {"dd/MM/yy", '/', "h:mm:ss tt", ':', "a.m.", "p.m."},     // a marker with dots
};
inline constexpr size_t kSettingsCount = sizeof kSettings / sizeof kSettings[0];

inline const TRegionalSettings& settings_for(uint8_t choice) {
    return kSettings[choice % kSettingsCount];
}

}  // namespace tvl::fuzz
