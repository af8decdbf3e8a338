// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealLocales.h"

#include <unistd.h>

#include <cstdlib>

#include "ChildProcess.h"

namespace tvl::test {

// Compiles a locale into a folder and reads the regional settings under it, with LOCPATH and
// LC_ALL changed for one call. The old value is copied, as setenv may invalidate what getenv gave,
// and a variable that was unset is unset again, not left empty. The name is kept as a pointer and
// must outlive the object. The environment belongs to the whole process, so no other thread should
// use it meanwhile.
TScopedEnv::TScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        old_ = old;
        had_ = true;
    }
    setenv(name, value, 1);
}

TScopedEnv::~TScopedEnv() {
    if (had_) {
        setenv(name_, old_.c_str(), 1);
    } else {
        unsetenv(name_);
    }
}

std::string compile_locale(const std::string& folder, const std::string& name,
                           const std::string& charmap) {
    const std::string source = "/usr/share/i18n/locales/" + name;
    if (access("/usr/bin/localedef", X_OK) != 0) {
        return "/usr/bin/localedef is missing (package libc-bin)";
    }
    if (access(source.c_str(), R_OK) != 0) {
        return source + " is missing (package locales)";
    }
    TChildProcess::TOptions quiet;
    quiet.quiet = true;
    const int status = run_program(
        {"/usr/bin/localedef", "-i", name, "-f", charmap, folder + "/" + name + "." + charmap},
        quiet);
    if (status != 0) {
        return "localedef ended with " + std::to_string(status);
    }
    return {};
}

TRegionalSettings regional_settings_of(const std::string& folder, const std::string& locale) {
    // newlocale("") reads both at every call.
    const TScopedEnv path("LOCPATH", folder.c_str());
    const TScopedEnv all("LC_ALL", locale.c_str());
    // The result is made before the two variables are put back, LC_ALL first.
    return read_system_regional_settings();
}

}  // namespace tvl::test
