// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tvl {

// How the user's language orders texts: the comparison the list's sorts use (lstrcmpA on
// Windows). Texts are Windows-1252; a NUL ends a text, as it does for the system call.
class TCollation {
public:
    virtual ~TCollation() = default;
    // Negative when a goes before b, zero when they are equal, positive when after.
    virtual int compare(std::string_view a, std::string_view b) const = 0;
    // A key whose plain byte order is the order of compare(): a long sort compares these
    // instead of asking the collation again for every pair.
    virtual std::string sort_key(std::string_view text) const = 0;
};

// The system's collation. Linux: the collation of the named locale, or with an empty name the
// user's (LC_ALL, LC_COLLATE, LANG); where that locale is not installed, code point order.
// Windows: the user's default locale, as lstrcmpA compares.
class TSystemCollation final : public TCollation {
public:
    explicit TSystemCollation(const std::string& locale_name = {});
    ~TSystemCollation() override;
    TSystemCollation(const TSystemCollation&) = delete;
    TSystemCollation& operator=(const TSystemCollation&) = delete;

    int compare(std::string_view a, std::string_view b) const override;
    std::string sort_key(std::string_view text) const override;
    // False where the locale could not be loaded and code point order stands in.
    bool locale_loaded() const;

private:
    void* locale_ = nullptr;
};

}  // namespace tvl
