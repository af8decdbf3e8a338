// SPDX-License-Identifier: GPL-3.0-or-later
// The programs without Qt choose their language from the environment as Qt lets the tray program
// choose it: each case is read by both, Qt in a program of its own started with just that
// environment (Qt reads it once per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Texts.h"

namespace tvl {
namespace {

std::string qt_reading(const std::vector<std::string>& environment) {
    std::string command = "exec /usr/bin/env -i";
    for (const std::string& variable : environment) {
        command += " '" + variable + "'";
    }
    command += " '" TVL_LANGUAGE_PROBE "'";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return output;
}

bool german_without_qt(const std::vector<std::string>& environment) {
    // The values live in the vector; a name given twice takes the last.
    TLanguageEnvironment read;
    for (const std::string& variable : environment) {
        const size_t equals = variable.find('=');
        const std::string name = variable.substr(0, equals);
        const char* value = variable.c_str() + equals + 1;
        if (name == "LANGUAGE") {
            read.language = value;
        } else if (name == "LC_ALL") {
            read.lc_all = value;
        } else if (name == "LC_MESSAGES") {
            read.lc_messages = value;
        } else if (name == "LANG") {
            read.lang = value;
        }
    }
    return german_interface(read);
}

TEST(LanguageRule, TheProgramsWithoutQtReadTheEnvironmentAsQtDoes) {
    struct TCase {
        std::vector<std::string> environment;
        bool german;
    };
    const TCase cases[] = {
        // LANGUAGE's first name that reads decides, whatever the locale.
        {{"LANGUAGE=de"}, true},
        {{"LANGUAGE=de:en", "LANG=en_US.UTF-8"}, true},
        {{"LANGUAGE=en:de", "LANG=de_DE.UTF-8"}, false},
        {{"LANGUAGE=de", "LC_ALL=C.UTF-8"}, true},
        {{"LANGUAGE=de_DE.UTF-8@euro"}, true},
        {{"LANGUAGE=:de"}, true},
        {{"LANGUAGE=C:de"}, true},
        {{"LANGUAGE=de+x:en"}, false},
        {{"LANGUAGE=deu"}, false},
        // A LANGUAGE of names that do not read is C, not the locale...
        {{"LANGUAGE=C", "LANG=de_DE.UTF-8"}, false},
        {{"LANGUAGE=german", "LANG=de_DE.UTF-8"}, false},
        // ... but one that names nothing leaves it to the locale.
        {{"LANGUAGE=:", "LANG=de_DE.UTF-8"}, true},
        // LC_ALL, LC_MESSAGES, LANG: the first one set.
        {{"LC_ALL=de_AT.UTF-8", "LANG=en_US.UTF-8"}, true},
        {{"LC_ALL=C", "LANG=de_DE.UTF-8"}, false},
        {{"LC_ALL=", "LANG=de_DE.UTF-8"}, true},
        {{"LC_ALL=en_GB.UTF-8", "LC_MESSAGES=de_DE.UTF-8"}, false},
        {{"LC_MESSAGES=de_CH", "LANG=en_US"}, true},
        {{"LANG=de_DE.UTF-8"}, true},
        {{"LANG=de"}, true},
        {{"LANG=DE_de"}, true},
        {{"LANG=de@euro"}, true},
        {{"LANG=de-DE"}, true},
        {{"LANG=dsb_DE.UTF-8"}, false},  // Lower Sorbian is no German
        {{"LANG=.de"}, false},
        {{"LANG=C.UTF-8"}, false},
        {{"LANG=POSIX"}, false},
        {{}, false},
    };
    for (const TCase& c : cases) {
        const std::string what = testing::PrintToString(c.environment);
        const std::string qt = qt_reading(c.environment);
        ASSERT_GT(qt.size(), 3u) << what << ": the probe said nothing";
        EXPECT_EQ(qt.substr(0, 3), c.german ? "de " : "en ") << what << ": Qt reads " << qt;
        EXPECT_EQ(german_without_qt(c.environment), c.german) << what;
    }
}

}  // namespace
}  // namespace tvl
