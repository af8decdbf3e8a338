// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/RegionalSettings.h"

namespace tvl::test {

// Sets an environment variable for a scope and puts the old value back.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const char* value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Compiles a glibc locale from the locales package's sources (/usr/share/i18n/locales/<name>)
// into folder, as "<name>.<charmap>"; why it could not, or the empty text.
std::string compile_locale(const std::string& folder, const std::string& name,
                           const std::string& charmap);

// The regional settings the program reads under the locale: LOCPATH at folder (where
// compile_locale put it; glibc's own C.UTF-8 needs none) and LC_ALL at the locale, for the call.
TRegionalSettings regional_settings_of(const std::string& folder, const std::string& locale);

}  // namespace tvl::test
