// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/OptionParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef TVL_HAVE_QT
#include <QCommandLineParser>
#include <QCoreApplication>
#endif

namespace tvl {
namespace {

// Options as the commands have them: short and long names, values, defaults, a description
// long enough to wrap, one with umlauts and one word longer than its column.
TOptionParser sample_parser() {
    // The help test below types the same description, options and order a second time for Qt's
    // parser, so a change here needs the same change there.
    TOptionParser parser("tvl report", "Eine Beschreibung.\n\nLog: /tmp/x");
    // With the value's name left empty the option is a bare flag: "-v" and "--verbose" both set
    // it, and "--verbose=1" is an error.
    parser.add_option({{"v", "verbose"}, "Mehr sagen.", {}, {}});
    // The help prints no defaults, so the description names "month" itself and has to follow when
    // the default changes.
    parser.add_option({{"by"},
                       "Gruppen: day, week, month (Vorgabe), year, connection, cycle.",
                       "gruppe",
                       "month"});
    parser.add_option({{"connection"},
                       "Nur Sitzungen, deren Kommentar TEXT enthält (Groß/klein gleich); "
                       "äußerst lange Beschreibung, die über mehr als zwei Zeilen geht, weil sie "
                       "so viel zu sagen hat.",
                       "text",
                       {}});
    parser.add_option({{"size"},
                       "Ein_Wort_das_länger_ist_als_die_ganze_Spalte_für_Beschreibungen_und_"
                       "noch_länger",
                       "BxH",
                       "1200x600"});
    // The line break inside the description tests that the help keeps breaks it is given besides
    // those made by wrapping.
    parser.add_option({{"ignore"}, "Zeile eins.\nZeile zwei.", "name", {}});
    parser.add_positional({"stunden", "Das Budget je Zyklus, oder off.", "[stunden|off]"});
    return parser;
}

TEST(OptionParser, ReadsValuesDefaultsAndRepeats) {
    TOptionParser parser = sample_parser();
    // "day" is taken as the value of "--by", while "40h" follows the flag "-v" and so stays an
    // argument. Without the "--", the last "--by" would fail for want of a value.
    ASSERT_TRUE(parser.parse(
        {"--by", "day", "--ignore=wg0", "-v", "40h", "--ignore", "tun*", "--", "--by"}))
        << parser.error_text();
    EXPECT_EQ(parser.value("by"), "day");
    EXPECT_TRUE(parser.is_set("verbose"));
    EXPECT_TRUE(parser.is_set("v"));
    // Both ways of giving a value, "=" and the next argument, add to one list in the order given.
    EXPECT_EQ(parser.values("ignore"), (std::vector<std::string>{"wg0", "tun*"}));
    EXPECT_EQ(parser.value("size"), "1200x600") << "the default";
    // A default answers value() but does not count as set, so a caller can tell a size that was
    // given from the fallback.
    EXPECT_FALSE(parser.is_set("size"));
    // After "--" everything is an argument, options' names too.
    EXPECT_EQ(parser.positional_arguments(), (std::vector<std::string>{"40h", "--by"}));
    // An empty value given is a value: "--connection=" names none.
    ASSERT_TRUE(parser.parse({"--connection="}));
    // The value is empty, so is_set() is what shows that the option was given at all.
    EXPECT_TRUE(parser.is_set("connection"));
    EXPECT_EQ(parser.value("connection"), "");
}

TEST(OptionParser, WrongLinesSayWhatAsQtsParserSaidIt) {
    // Unknown options are collected over the whole line: the valid "--by day" between "--a" and
    // "--b" neither stops the search nor gets named. Unknown names appear without dashes, the
    // other two errors keep them.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--minimized"}, "Unbekannte Option 'minimized'."},
        {{"-x"}, "Unbekannte Option 'x'."},
        {{"--a", "--by", "day", "--b"}, "Unbekannte Optionen: a, b."},
        {{"--by"}, "Nach '--by' fehlt der Wert."},
        {{"--verbose=1"}, "Wert unerwartet nach '--verbose'."},
    };
    for (const auto& [arguments, error] : cases) {
        // A new parser for each case, so no error or value of the case before can make this one
        // pass.
        TOptionParser parser = sample_parser();
        EXPECT_FALSE(parser.parse(arguments)) << arguments.front();
        EXPECT_EQ(parser.error_text(), error) << arguments.front();
    }
}

#ifdef TVL_HAVE_QT
// Scripts and people read the help as Qt's parser laid it out: the same columns, the same
// wrapping, umlauts counted as one column each.
TEST(OptionParser, TheHelpIsLaidOutAsQtsParserLaysItOut) {
    // QCoreApplication keeps references to argc and argv, so both are locals declared before it
    // and outlive it. The name must equal the one in sample_parser(), as Qt's usage line takes it
    // from here.
    int argc = 1;
    char name[] = "tvl report";
    char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    QCommandLineParser qt;
    qt.setApplicationDescription(QStringLiteral("Eine Beschreibung.\n\nLog: /tmp/x"));
    // The help is asked for without a parse() before it.
    const TOptionParser ours = sample_parser();
    qt.addOption({{QStringLiteral("v"), QStringLiteral("verbose")}, QStringLiteral("Mehr sagen.")});
    qt.addOption({QStringLiteral("by"),
                  QStringLiteral("Gruppen: day, week, month (Vorgabe), year, connection, cycle."),
                  QStringLiteral("gruppe"), QStringLiteral("month")});
    // fromUtf8 makes one character of each two-byte umlaut, which is why Qt counts it as one
    // column.
    qt.addOption({QStringLiteral("connection"),
                  QString::fromUtf8("Nur Sitzungen, deren Kommentar TEXT enthält (Groß/klein "
                                    "gleich); äußerst lange Beschreibung, die über mehr als zwei "
                                    "Zeilen geht, weil sie so viel zu sagen hat."),
                  QStringLiteral("text")});
    qt.addOption({QStringLiteral("size"),
                  QString::fromUtf8("Ein_Wort_das_länger_ist_als_die_ganze_Spalte_für_"
                                    "Beschreibungen_und_noch_länger"),
                  QStringLiteral("BxH"), QStringLiteral("1200x600")});
    qt.addOption({QStringLiteral("ignore"), QStringLiteral("Zeile eins.\nZeile zwei."),
                  QStringLiteral("name")});
    qt.addPositionalArgument(QStringLiteral("stunden"),
                             QStringLiteral("Das Budget je Zyklus, oder off."),
                             QStringLiteral("[stunden|off]"));
    // Qt's own words are English; ours are German until a language is chosen.
    std::string expected = qt.helpText().toStdString();
    // Only the first match of each word is replaced, and the search minds case, so "[options]" and
    // "Options:" do not meet. A word missing from Qt's text makes find() return npos, and
    // replace() then throws.
    for (const auto& [english, german] :
         {std::pair{"Usage: ", "Aufruf: "}, std::pair{"[options]", "[Optionen]"},
          std::pair{"Options:", "Optionen:"}, std::pair{"Arguments:", "Argumente:"}}) {
        expected.replace(expected.find(english), std::string(english).size(), german);
    }
    // The texts are compared whole, so one space or line break too many fails the test.
    EXPECT_EQ(ours.help_text(), expected);
}
#endif

}  // namespace
}  // namespace tvl
