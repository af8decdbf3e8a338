// SPDX-License-Identifier: GPL-3.0-or-later
#include "Collation.h"

#include "Ansi.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // std::min below, not the macro
#endif
#include <windows.h>
#else
#include <locale.h>
#include <wchar.h>
#endif

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tvl {
namespace {

// The system calls stop at a NUL as well, so the rest of such a text never counts.
std::string_view up_to_nul(std::string_view text) {
    // Without a NUL, find gives npos, the largest size_t, and min turns that into the whole
    // length.
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

}  // namespace

#ifdef _WIN32

TSystemCollation::TSystemCollation(const std::string&) {}
TSystemCollation::~TSystemCollation() = default;

bool TSystemCollation::locale_loaded() const {
    return true;
}

int TSystemCollation::compare(std::string_view a, std::string_view b) const {
    a = up_to_nul(a);
    b = up_to_nul(b);
    const int result = CompareStringA(LOCALE_USER_DEFAULT, 0, a.data(), static_cast<int>(a.size()),
                                      b.data(), static_cast<int>(b.size()));
    // CompareStringA answers 1, 2 or 3 for before, equal or after, so taking off CSTR_EQUAL (2)
    // leaves -1, 0 or 1. Its 0 means failure and counts as equal.
    return result == 0 ? 0 : result - CSTR_EQUAL;
}

std::string TSystemCollation::sort_key(std::string_view text) const {
    text = up_to_nul(text);
    // LCMapStringA fails on a length of 0; the empty key sorts ahead of every longer one.
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // With no destination the call only reports the bytes the key needs; the second call fills
    // them in. A failure here leaves the key empty.
    const int size =
        LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text.data(), length, nullptr, 0);
    std::string key(static_cast<size_t>(std::max(size, 0)), '\0');
    if (size > 0) {
        LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text.data(), length, key.data(), size);
    }
    return key;
}

#else

namespace {

int sign(long long value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

std::wstring wide(std::string_view text) {
    text = up_to_nul(text);
    std::wstring out;
    out.reserve(text.size());
    for (const char c : text) {
        // Through unsigned char, since a plain char may be signed and bytes from 0x80 up would
        // turn negative.
        out += static_cast<wchar_t>(code_point_of(static_cast<unsigned char>(c)));
    }
    return out;
}

// Each wide character as four bytes, most significant first, so byte order is number order.
std::string key_bytes(const wchar_t* chars, size_t count) {
    std::string key;
    key.reserve(count * 4);
    for (size_t i = 0; i < count; ++i) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wchar_t is a code point, not a char
        const auto value = static_cast<uint32_t>(chars[i]);
        // 0x20AC becomes the bytes 00 20 AC behind another 00. The fixed width of four keeps a
        // text ahead of any longer one that it begins.
        for (int shift = 24; shift >= 0; shift -= 8) {
            key += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    return key;
}

}  // namespace

TSystemCollation::TSystemCollation(const std::string& locale_name) {
    // newlocale gives null when it can't load the locale, and that null switches both compare()
    // and sort_key() to code point order.
    locale_t loaded = newlocale(LC_COLLATE_MASK, locale_name.c_str(), locale_t{});
    locale_ = static_cast<void*>(loaded);
}

TSystemCollation::~TSystemCollation() {
    if (locale_ != nullptr) {
        freelocale(static_cast<locale_t>(locale_));
    }
}

bool TSystemCollation::locale_loaded() const {
    return locale_ != nullptr;
}

int TSystemCollation::compare(std::string_view a, std::string_view b) const {
    const std::wstring wa = wide(a);
    const std::wstring wb = wide(b);
    // sort_key() makes the same choice on the same test; if the two differed, sorting by keys
    // would no longer match compare().
    if (locale_ == nullptr) {
        return sign(wa.compare(wb));
    }
    // wcscoll_l promises only the sign of its result, so it is brought down to -1, 0 or 1.
    return sign(wcscoll_l(wa.c_str(), wb.c_str(), static_cast<locale_t>(locale_)));
}

std::string TSystemCollation::sort_key(std::string_view text) const {
    const std::wstring w = wide(text);
    if (locale_ == nullptr) {
        return key_bytes(w.data(), w.size());
    }
    const auto loc = static_cast<locale_t>(locale_);
    // A first guess at the key's length, with room even for an empty text: 3 characters get 28
    // places.
    std::vector<wchar_t> buffer(w.size() * 4 + 16);
    size_t size = wcsxfrm_l(buffer.data(), w.c_str(), buffer.size(), loc);
    // wcsxfrm_l returns the length needed without the closing null, so a result equal to the
    // buffer's size didn't fit either: 28 needs 29 places, and the key is made again.
    if (size >= buffer.size()) {
        buffer.resize(size + 1);
        size = wcsxfrm_l(buffer.data(), w.c_str(), buffer.size(), loc);
    }
    return key_bytes(buffer.data(), size);
}

#endif

}  // namespace tvl
