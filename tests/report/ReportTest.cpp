// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TempDir.h"
#ifdef __linux__
#include "MemoryLimit.h"
#endif
#include "log/Errors.h"
#include "log/LineRule.h"
#include "log/LogEintrag.h"

namespace tvl::report {
namespace {

using test::write_bytes;

// Sessions start at 10:00 unless told otherwise; filter bounds are given with hour 0. The date
// must exist, as the result of try_encode_date is not looked at.
TDateTime at(int year, int month, int day, int hour = 10, int minute = 0) {
    TDateTime date = 0;
    try_encode_date(year, month, day, date);
    return date + encode_time(hour, minute, 0, 0);
}

// A log line as the program writes it, its end worked out from start and length. It uses the
// default settings, the same ones the fixture reads with.
std::string line(TDateTime start, int seconds, const std::string& comment = "manuell") {
    const TDateTime elapsed = seconds / 86400.0;
    return log_line(make_log_entry(start, start + elapsed, elapsed, comment,
                                   default_regional_settings())) +
           "\r\n";
}

// Each test writes its log into a folder of its own and reads it back through make_report. The
// messages of skipped lines gather in a member, so a test can compare them after the report is
// made.
class ReportTest : public testing::Test {
protected:
    // Replaces the log and forgets earlier messages, so it can be called repeatedly in a loop. It
    // passes no cycle start; tests that need one call make_report themselves. The date handed over
    // as today is fixed, later than the sessions written here, so results do not depend on the day
    // of the run.
    TReport report(const std::string& bytes, TGrouping grouping, const TFilter& filter = {}) {
        write_bytes(path, bytes);
        skipped.clear();
        return make_report(path, grouping, filter, settings, at(2027, 12, 31),
                           [this](const TSkippedLine& line) { skipped.push_back(line.message()); });
    }
    // Flattens each group to "key sessions seconds" in the report's own order, so one comparison
    // checks keys, counts, sums and sorting.
    static std::vector<std::string> keys(const TReport& r) {
        std::vector<std::string> out;
        for (const TGroup& g : r.groups) {
            out.push_back(g.key + " " + std::to_string(g.sessions) + " " +
                          std::to_string(g.seconds));
        }
        return out;
    }

    test::TTempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    std::string path = dir.file("tvl.log");
    TRegionalSettings settings = default_regional_settings();
    std::vector<std::string> skipped;  // as the report told them
};

// An ISO week belongs to the year its Thursday falls in. Sunday 3 January 2021 has its Thursday on
// 31 December 2020, hence 2020-W53; Monday 30 December 2024 has it on 2 January 2025, hence
// 2025-W01.
TEST(Report, IsoWeeks) {
    struct Case {
        TDateTime date;
        const char* week;
    };
    const Case cases[] = {
        {at(2026, 12, 16), "2026-W51"},  // a Wednesday
        {at(2026, 12, 14), "2026-W51"},  // its Monday
        {at(2026, 12, 20), "2026-W51"},  // its Sunday
        {at(2026, 12, 31), "2026-W53"},  // 2026 begins on a Thursday: 53 weeks
        {at(2027, 1, 3), "2026-W53"},    // the next year's first days in the old year's week
        {at(2027, 1, 4), "2027-W01"},
        {at(2025, 12, 31), "2026-W01"},  // a 31 December in the next year's week 1
        {at(2024, 12, 30), "2025-W01"},
        {at(2021, 1, 3), "2020-W53"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iso_week(c.date), c.week) << decode_date(c.date).year;
    }
}

TEST_F(ReportTest, GroupsByPeriodAndConnection) {
    // The semicolon in the last comment must stay part of the connection's name: the comment is
    // the last field and takes the rest of the line.
    const std::string log = line(at(2025, 12, 31, 23, 30), 3600, "DF\xDC: Netz") +  // over midnight
                            line(at(2026, 1, 1), 600) + line(at(2026, 1, 1, 12), 1200) +
                            line(at(2026, 12, 31), 59, "DF\xDC: Netz") +
                            line(at(2027, 1, 1), 61, "DF\xDC: VPN;x");
    struct Case {
        TGrouping grouping;
        std::vector<std::string> groups;
    };
    // The session begun at 23:30 on 31 December 2025 counts whole for that day, month and year,
    // yet shares 2026-W01 with the two of 1 January: 3600 + 600 + 1200 = 5400. A session without a
    // connection's name is grouped under its comment, manuell.
    const Case cases[] = {
        {TGrouping::day,
         {"2025-12-31 1 3600", "2026-01-01 2 1800", "2026-12-31 1 59", "2027-01-01 1 61"}},
        {TGrouping::week, {"2026-W01 3 5400", "2026-W53 2 120"}},
        {TGrouping::month, {"2025-12 1 3600", "2026-01 2 1800", "2026-12 1 59", "2027-01 1 61"}},
        {TGrouping::year, {"2025 1 3600", "2026 3 1859", "2027 1 61"}},
        {TGrouping::connection, {"DF\xDC: Netz 2 3659", "DF\xDC: VPN;x 1 61", "manuell 2 1800"}},
    };
    for (const Case& c : cases) {
        const TReport r = report(log, c.grouping);
        EXPECT_EQ(keys(r), c.groups) << static_cast<int>(c.grouping);
        // The sum row must not depend on the grouping, so the same values hold for every case.
        EXPECT_EQ(r.sum.sessions, 5);
        EXPECT_EQ(r.sum.seconds, 3600 + 1800 + 59 + 61);
        EXPECT_EQ(r.sum.longest, 3600);
        EXPECT_EQ(r.skipped, 0);
        EXPECT_TRUE(skipped.empty());
    }
}

// A billing cycle runs from its start day up to the day before it a month on, over months of 28
// to 31 days and the year's end; a session counts for the cycle of its Datum even when it runs
// into the next. Each session's seconds are a power of two, so a sum names its sessions.
TEST_F(ReportTest, GroupsByBillingCycleFromItsStartDay) {
    // The thirteen lengths are the powers from 1 to 4096, so all together give 8191. For start day
    // 15 the first cycle shows 4099 = 1 + 2 + 4096: the session that runs past midnight into the
    // 15th stays in the cycle it began in.
    const std::string log = line(at(2026, 11, 30), 1) + line(at(2026, 12, 1), 2) +
                            line(at(2026, 12, 14, 23, 30), 4096) +  // the 14th, into the 15th
                            line(at(2026, 12, 15), 8) + line(at(2026, 12, 27), 16) +
                            line(at(2026, 12, 28), 32) + line(at(2026, 12, 31), 64) +
                            line(at(2027, 1, 1), 128) + line(at(2027, 1, 14), 256) +
                            line(at(2027, 1, 15), 512) + line(at(2027, 2, 27), 1024) +
                            line(at(2027, 2, 28), 2048) + line(at(2027, 3, 1), 4);
    struct Case {
        int cycle_start;
        std::vector<std::string> groups;
    };
    // The sessions sit on the last and first days of cycles. 27 December belongs to the old cycle
    // for start day 28, and 28 December opens the next: 1 + 2 + 4096 + 8 + 16 = 4123 before it, 32
    // + 64 + 128 + 256 + 512 = 992 after it.
    const Case cases[] = {
        {1,
         {"2026-11-01..2026-11-30 1 1", "2026-12-01..2026-12-31 6 4218",
          "2027-01-01..2027-01-31 3 896", "2027-02-01..2027-02-28 2 3072",
          "2027-03-01..2027-03-31 1 4"}},
        {15,
         {"2026-11-15..2026-12-14 3 4099", "2026-12-15..2027-01-14 6 504",
          "2027-01-15..2027-02-14 1 512", "2027-02-15..2027-03-14 3 3076"}},
        {28,
         {"2026-11-28..2026-12-27 5 4123", "2026-12-28..2027-01-27 5 992",
          "2027-01-28..2027-02-27 1 1024", "2027-02-28..2027-03-27 2 2052"}},
    };
    write_bytes(path, log);
    for (const Case& c : cases) {
        // The callback for skipped lines may be left empty.
        const TReport r = make_report(path, TGrouping::cycle, {}, settings, at(2027, 12, 31), {},
                                      false, c.cycle_start);
        EXPECT_EQ(keys(r), c.groups) << c.cycle_start;
        // The report carries the start day it was made with.
        EXPECT_EQ(r.cycle_start, c.cycle_start);
        EXPECT_EQ(r.sum.sessions, 13);
        EXPECT_EQ(r.sum.seconds, 8191);
        EXPECT_EQ(r.sum.longest, 4096);
    }
    // --from and --to choose sessions by their Datum, not whole cycles.
    const TReport some =
        make_report(path, TGrouping::cycle, {at(2026, 12, 15, 0), at(2027, 1, 1, 0), ""}, settings,
                    at(2027, 12, 31), {}, false, 15);
    // The five sessions from 15 December to 1 January: 8 + 16 + 32 + 64 + 128 = 248. The key still
    // names the whole cycle up to 14 January, though the filter ends before it.
    EXPECT_EQ(keys(some), (std::vector<std::string>{"2026-12-15..2027-01-14 5 248"}));
    // The last minute of a cycle's last day still belongs to it.
    EXPECT_EQ(period_key(at(2027, 1, 14, 23, 59), TGrouping::cycle, 15), "2026-12-15..2027-01-14");
    // In a leap year the cycle from 28 February holds the 29th as its second day and still ends on
    // 27 March.
    EXPECT_EQ(period_key(at(2024, 2, 29), TGrouping::cycle, 28), "2024-02-28..2024-03-27");
}

// Lines added by hand with echo end in LF alone; each is a session of its own.
TEST_F(ReportTest, ALoneLfEndsALine) {
    const std::string a = "Mo.;02.03.2026;10:00:00;10:01:00;00:01:00;manuell";
    const std::string b = "Di.;03.03.2026;10:00:00;10:02:00;00:02:00;manuell";
    const std::string c = "Mi.;04.03.2026;10:00:00;10:03:00;00:03:00;manuell";
    // The first log has no line end after its last session, which must count all the same. The
    // second mixes LF and CRLF and ends in LF, which must not bring a further, unreadable line.
    for (const std::string& log : {a + "\n" + b + "\n" + c, a + "\n" + b + "\r\n" + c + "\n"}) {
        const TReport r = report(log, TGrouping::day);
        EXPECT_EQ(keys(r), (std::vector<std::string>{"2026-03-02 1 60", "2026-03-03 1 120",
                                                     "2026-03-04 1 180"}))
            << testing::PrintToString(log);
        EXPECT_TRUE(skipped.empty());
    }
}

TEST_F(ReportTest, FiltersByDatesAndConnection) {
    // The lengths are 60 to 300 in steps of 60, 900 in all, so a wrong choice of sessions shows in
    // the seconds as well as in the count.
    const std::string log = line(at(2026, 3, 1), 60, "DF\xDC: Netz") + line(at(2026, 3, 2), 120) +
                            line(at(2026, 3, 3), 180, "DF\xDC: Mobil") +
                            line(at(2026, 3, 4), 240, "DF\xDC: NETZ") +
                            line(at(2026, 5, 1), 300, "DF\xDC: \x8A\x8C\x8E\x9F-Netz");  // ŠŒŽŸ
    struct Case {
        TFilter filter;
        int64_t sessions;
        int64_t seconds;
    };
    // The bounds are midnights and the sessions start at 10:00, so an upper bound of 3 March has
    // to take in that whole day: 120 + 180 = 300. The text may stand anywhere in the name: netz
    // finds Netz, NETZ and the one behind the accented letters, 60 + 240 + 300 = 600.
    const Case cases[] = {
        {{}, 5, 900},
        {{at(2026, 3, 2, 0), at(2026, 3, 3, 0), ""}, 2, 300},  // both bounds included
        {{at(2026, 3, 4, 0), std::nullopt, ""}, 2, 540},
        {{std::nullopt, at(2026, 3, 1, 0), ""}, 1, 60},
        {{std::nullopt, std::nullopt, "netz"}, 3, 600},  // letter case aside
        {{std::nullopt, std::nullopt, "df\xFC"}, 4, 780},
        {{std::nullopt, std::nullopt, "kabel"}, 0, 0},
        // Windows-1252's capitals outside A-Z and À-Þ have their small letters too.
        {{std::nullopt, std::nullopt, "\x9A\x9C\x9E\xFF"}, 1, 300},
        {{std::nullopt, std::nullopt, "\x8A\x9C\x8E\xFF-netz"}, 1, 300},
    };
    // The special letters follow no single offset: Š to š is \x8A to \x9A, but Ÿ to ÿ is \x9F to
    // \xFF. Adding 0x20, as for A-Z, would miss them. The last filter mixes capitals and small
    // letters, so case must be set aside on the filter's side too.
    for (const Case& c : cases) {
        const TReport r = report(log, TGrouping::month, c.filter);
        EXPECT_EQ(r.sum.sessions, c.sessions) << c.filter.connection;
        EXPECT_EQ(r.sum.seconds, c.seconds) << c.filter.connection;
    }
    // A period whose sessions the filter left out is not listed, neither are empty days.
    const TReport days =
        report(log, TGrouping::day, {at(2026, 3, 2, 0), at(2026, 3, 4, 0), "netz"});
    // Of the three days in range, 2 March is manuell and 3 March is Mobil, so only the 240 seconds
    // of 4 March remain.
    EXPECT_EQ(keys(days), (std::vector<std::string>{"2026-03-04 1 240"}));
    const TReport months = report(log, TGrouping::month, {std::nullopt, std::nullopt, "mobil"});
    EXPECT_EQ(keys(months), (std::vector<std::string>{"2026-03 1 180"}));
}

TEST_F(ReportTest, SkipsLinesThatDoNotReadAndPassesOverEmptyOnes) {
    const std::string log = line(at(2026, 3, 1), 60) + "\r\n" +                        // 1, 2 empty
                            "Mo.;31.02.2026;10:00:00;10:01:00;00:01:00;manuell\r\n" +  // 3
                            "Mo.;01.03.2026;10:00:00;10:01:00;kaputt;manuell\r\n" +    // 4
                            "Mo.;01.03.2026;10:00:00\r\n" +                            // 5
                            "nichts\r\n" +                                             // 6
                            line(at(2026, 3, 2), 3600 * 30) +                          // 7
                            " \t \r\n" +                                               // 8 blanks
                            "Mo.;02.03.2026;10:00:00;11:00:00;00:60:00;manuell\r\n" +  // 9
                            "Mo.;02.03.2026;10:00:00;11:00:00;01:00:00;" +             // 10
                            std::string(kMaxLine, 'x') + "\r\n" +                      //
                            "Mo.;0\x01.03.2026;10:00:00;10:01:00;00:01:00;manuell\r\n" +  // 11
                            "Mo.;" + std::string(100, '7') + ";10:00:00;10:01:00;00:01:00;x\r\n" +
                            "\r\n";  // 13 empty
    const TReport r = report(log, TGrouping::day);
    // Each names its line as it stands, control characters as escapes, a long line and a long
    // field cut after 80 characters.
    const std::vector<std::string> expected = {
        "Zeile 3 \x84Mo.;31.02.2026;10:00:00;10:01:00;00:01:00;manuell\x93: '31.02.2026' ist kein "
        "g\xFCltiges Datum",
        "Zeile 4 \x84Mo.;01.03.2026;10:00:00;10:01:00;kaputt;manuell\x93: 'kaputt' ist keine "
        "g\xFCltige Zeit",
        "Zeile 5 \x84Mo.;01.03.2026;10:00:00\x93: '' ist keine g\xFCltige Zeit",
        "Zeile 6 \x84nichts\x93: '' ist kein g\xFCltiges Datum",
        "Zeile 9 \x84Mo.;02.03.2026;10:00:00;11:00:00;00:60:00;manuell\x93: '00:60:00' ist keine "
        "g\xFCltige Zeit",
        "Zeile 10: l\xE4nger als 1 MiB",
        "Zeile 11 \x84Mo.;0\\x01.03.2026;10:00:00;10:01:00;00:01:00;manuell\x93: '0\\x01.03.2026' "
        "ist kein g\xFCltiges Datum",
        "Zeile 12 \x84Mo.;" + std::string(76, '7') + "\x85\x93: '" + std::string(80, '7') +
            "\x85' ist kein g\xFCltiges Datum",
    };
    EXPECT_EQ(skipped, expected);
    EXPECT_EQ(r.skipped, 8);
    // Thirteen lines less 2, 8 and 13 leave ten: the eight skipped and two sessions.
    EXPECT_EQ(r.lines, 10);  // the empty ones and the one of blanks and a tab hold nothing
    // 30 hours are 108000 seconds, all counted on the day the session began.
    EXPECT_EQ(keys(r), (std::vector<std::string>{"2026-03-01 1 60", "2026-03-02 1 108000"}));
}

TEST_F(ReportTest, AMissingLogIsAnIOError) {
    // An absent file throws, unlike an empty one, which gives a report without groups.
    EXPECT_THROW(make_report(dir.file("none.log"), TGrouping::month, {}, settings, at(2026, 1, 1)),
                 EInOutError);
}

// RFC 4180: fields split at commas outside quotes, "" inside quotes is one quote.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
    // Starts with one open row, since a row is only closed, and the next one opened, at a CRLF.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be looked for before the single one, which would otherwise
            // end the field at its first half. The text 5"" Modem between quotes becomes 5" Modem.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            // A comma closes the field even if it is empty, so empty fields keep their place in
            // the row.
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            // Steps over the LF, which would otherwise become the first character of the next row.
            ++i;
        } else {
            // A CR or LF on its own is no row end here and goes into the field, so wrong line ends
            // show up as wrong fields.
            field += c;
        }
    }
    // The last CRLF has opened a row that holds nothing. The text must therefore end in CRLF, or a
    // real last row would be dropped.
    rows.pop_back();  // after the last line end
    return rows;
}

TEST_F(ReportTest, FormatsAsCsvJsonAndTable) {
    // The three names hold what the formats have to escape: comma and quotes for CSV, quotes and
    // backslashes for JSON. The semicolons separate fields in the log but not in the CSV.
    const std::string odd = "DF\xDC: \"A\", B; C";
    const std::string quote = "DF\xDC: 5\" Modem";  // a quote and no comma
    const std::string backslash = "DF\xDC: C:\\Netz\\";
    const TReport r =
        report(line(at(2026, 3, 1), 3661, odd) + line(at(2026, 3, 2), 90000) +
                   line(at(2026, 3, 3), 60, quote) + line(at(2026, 3, 4), 61, backslash),
               TGrouping::connection);

    const std::string csv_text = format_csv(r, settings);
    // Looks at the raw text, before read_csv undoes the quoting: a field with a quote but no comma
    // must be quoted too. The log's \xDC comes out as UTF-8, \xC3\x9C.
    EXPECT_NE(csv_text.find("\r\n\"DF\xC3\x9C: 5\"\" Modem\","), std::string::npos) << csv_text;
    const auto csv = read_csv(csv_text);
    // Header, four connections and the sum. The assertion ends the test here, as the rows below
    // are reached by index.
    ASSERT_EQ(csv.size(), 6u);
    EXPECT_EQ(csv[0], (std::vector<std::string>{"Verbindung", "Sitzungen", "Online",
                                                "Online (Sekunden)", "angefangene Minuten",
                                                "l\xC3\xA4ngste", "l\xC3\xA4ngste (Sekunden)"}));
    // 3661 seconds are 61 full minutes and one second, so 62 begun minutes.
    EXPECT_EQ(csv[1], (std::vector<std::string>{"DF\xC3\x9C: \"A\", B; C", "1", "01:01:01", "3661",
                                                "62", "01:01:01", "3661"}));
    EXPECT_EQ(csv[2][0], "DF\xC3\x9C: 5\" Modem");
    EXPECT_EQ(csv[3][0], "DF\xC3\x9C: C:\\Netz\\");
    // A full minute counts as having begun the next: 90000 seconds are exactly 1500 minutes and
    // give 1501. Hours run on past 24 instead of turning into days.
    EXPECT_EQ(csv[4], (std::vector<std::string>{"manuell", "1", "25:00:00", "90000", "1501",
                                                "25:00:00", "90000"}));
    // The begun minutes are added up by session: 62 + 1501 + 2 + 2 = 1567. Worked out from the
    // 93782 seconds in one go they would be 1564.
    EXPECT_EQ(csv[5], (std::vector<std::string>{"Summe", "4", "26:03:02", "93782", "1567",
                                                "25:00:00", "90000"}));

    // Parsing throws if a quote or backslash of a name was left unescaped, which fails the test.
    const nlohmann::json json = nlohmann::json::parse(format_json(r, settings));
    EXPECT_EQ(json["by"], "connection");
    ASSERT_EQ(json["groups"].size(), 4u);
    EXPECT_EQ(json["groups"][0]["key"], "DF\xC3\x9C: \"A\", B; C");
    // The connection's name stands under both keys, the common one and the older one.
    EXPECT_EQ(json["groups"][0]["connection"], "DF\xC3\x9C: \"A\", B; C");
    EXPECT_EQ(json["groups"][0]["online_seconds"], 3661);
    EXPECT_EQ(json["groups"][2]["key"], "DF\xC3\x9C: C:\\Netz\\");
    EXPECT_EQ(json["groups"][3]["online"], "25:00:00");
    EXPECT_EQ(json["sum"]["key"], "Summe");
    EXPECT_EQ(json["sum"]["sessions"], 4);
    EXPECT_EQ(json["sum"]["begun_minutes"], 1567);
    EXPECT_EQ(json["sum"]["longest"], "25:00:00");
    EXPECT_EQ(json["skipped_lines"], 0);

    // Columns line up on the screen: widths in characters, an umlaut being one.
    const std::string table = format_table(r, settings);
    // Splits at each line feed. The table's last line must end in one as well, for start to arrive
    // at the end of the text.
    std::vector<std::string> lines;
    for (size_t start = 0; start < table.size();) {
        const size_t end = table.find('\n', start);
        lines.push_back(table.substr(start, end - start));
        start = end + 1;
    }
    // Header, four connections, a rule and the sum row.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0],
              "Verbindung      Sitzungen    Online  angefangene Minuten   l\xC3\xA4ngste");
    // The Ü takes two bytes but one column. Padding by bytes would set this row one column to the
    // left of the sum row, which has no umlaut.
    EXPECT_EQ(lines[1],
              "DF\xC3\x9C: \"A\", B; C          1  01:01:01                   62  01:01:01");
    EXPECT_EQ(lines[6], "Summe                   4  26:03:02                 1567  25:00:00");
}

// The key of a group is "key" whatever the grouping, "by" says what it is, and the older name
// stays beside it; the filter used and the lines skipped come along.
TEST_F(ReportTest, JsonNamesEveryGroupAlikeAndHoldsTheFilterAndTheSkippedLines) {
    // The unreadable line has no date or connection the filter could test, so it is counted as
    // skipped under every filter.
    const std::string log = line(at(2026, 3, 1), 60, "DF\xDC: Netz") + "kaputt\r\n" +
                            line(at(2026, 3, 5), 120, "DF\xDC: Netz");
    struct Case {
        TGrouping grouping;
        const char* by;
        const char* key;
        const char* older;
    };
    // The filter leaves only the session of 5 March, so each grouping has one group. The cycle is
    // the calendar month here, as report() names no start day.
    const Case cases[] = {
        {TGrouping::day, "day", "2026-03-05", "period"},
        {TGrouping::week, "week", "2026-W10", "period"},
        {TGrouping::month, "month", "2026-03", "period"},
        {TGrouping::year, "year", "2026", "period"},
        {TGrouping::connection, "connection", "DF\xC3\x9C: Netz", "connection"},
        {TGrouping::cycle, "cycle", "2026-03-01..2026-03-31", "period"},
    };
    for (const Case& c : cases) {
        const TReport r = report(log, c.grouping, {at(2026, 3, 5, 0), std::nullopt, "netz"});
        const nlohmann::json json = nlohmann::json::parse(format_json(r, settings));
        EXPECT_EQ(json["by"], c.by);
        ASSERT_EQ(json["groups"].size(), 1u) << c.by;
        EXPECT_EQ(json["groups"][0]["key"], c.key);
        EXPECT_EQ(json["groups"][0][c.older], c.key);
        EXPECT_EQ(json["filter"]["from"], "2026-03-05");
        // A bound that was not given is present as null, not left out.
        EXPECT_TRUE(json["filter"]["to"].is_null());
        // The filter's text comes back as it was given, not in the spelling of the name it found.
        EXPECT_EQ(json["filter"]["connection"], "netz");
        EXPECT_EQ(json["skipped_lines"], 1);
    }
}

// By cycle, the rows of every form are the cycles in the order of time, across the year's end.
TEST_F(ReportTest, RowsByCycleInEveryForm) {
    // The lines are deliberately out of time order, the first belonging to the middle cycle, so
    // the order of the rows has to come from the report and not from the file.
    write_bytes(path, line(at(2027, 1, 14), 600, "DF\xDC: Netz") + line(at(2026, 12, 14), 60) +
                          line(at(2026, 12, 15), 3600) + line(at(2027, 1, 15), 120));
    const TReport r =
        make_report(path, TGrouping::cycle, {}, settings, at(2027, 12, 31), {}, false, 15);
    const auto csv = read_csv(format_csv(r, settings));
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[0][0], "Zeitraum");
    EXPECT_EQ(csv[1], (std::vector<std::string>{"2026-11-15..2026-12-14", "1", "00:01:00", "60",
                                                "2", "00:01:00", "60"}));
    // 3600 + 600 = 4200 seconds. The begun minutes are 61 + 11 = 72, again by session; 4200
    // seconds taken as one would give 71.
    EXPECT_EQ(csv[2], (std::vector<std::string>{"2026-12-15..2027-01-14", "2", "01:10:00", "4200",
                                                "72", "01:00:00", "3600"}));
    EXPECT_EQ(csv[3], (std::vector<std::string>{"2027-01-15..2027-02-14", "1", "00:02:00", "120",
                                                "3", "00:02:00", "120"}));
    EXPECT_EQ(csv[4][0], "Summe");

    const nlohmann::json json = nlohmann::json::parse(format_json(r, settings));
    EXPECT_EQ(json["by"], "cycle");
    ASSERT_EQ(json["groups"].size(), 3u);
    EXPECT_EQ(json["groups"][1]["key"], "2026-12-15..2027-01-14");
    EXPECT_EQ(json["groups"][1]["period"], "2026-12-15..2027-01-14");
    EXPECT_EQ(json["groups"][1]["online_seconds"], 4200);
    EXPECT_EQ(json["groups"][1]["begun_minutes"], 72);
    EXPECT_EQ(json["sum"]["sessions"], 4);

    const std::string table = format_table(r, settings);
    // Searching backwards from position 0 can only match at the start, so this checks what the
    // table begins with.
    EXPECT_EQ(table.rfind("Zeitraum                Sitzungen", 0), 0u) << table;
    // The leading line feed ties the match to the start of a row. A cycle's key is wider than the
    // heading Zeitraum, so the column has to grow with its keys.
    EXPECT_NE(table.find("\n2026-12-15..2027-01-14          2  01:10:00"), std::string::npos)
        << table;
}

TEST_F(ReportTest, AnEmptyReportStillFormatsWithItsSumRow) {
    // Read from an empty log, and made without any (no log file at all).
    for (const TReport& r : {report("", TGrouping::month), TReport{}}) {
        EXPECT_TRUE(r.groups.empty());
        const nlohmann::json json = nlohmann::json::parse(format_json(r, settings));
        EXPECT_EQ(json["sum"]["sessions"], 0);
        EXPECT_EQ(json["sum"]["key"], "Summe");
        const auto csv = read_csv(format_csv(r, settings));
        // The header and the sum row, with nothing between them.
        ASSERT_EQ(csv.size(), 2u);
        EXPECT_EQ(csv[1][0], "Summe");
        const std::string table = format_table(r, settings);
        // The rule stands directly above the sum row even when there are no groups.
        EXPECT_NE(table.find("-\nSumme   "), std::string::npos) << table;
    }
}

// A comment's control characters cannot break a table row: every row is one line.
TEST_F(ReportTest, AControlCharacterOfACommentStaysInItsTableRow) {
    // The comment's literal is split after \x0B and \x0C because the c and d that follow are
    // hexadecimal digits and would be read as part of the escape.
    const TReport r = report(line(at(2026, 3, 1), 60,
                                  "DF\xDC: a\tb\x0B"
                                  "c\x0C"
                                  "d"),
                             TGrouping::connection);
    const std::string table = format_table(r, settings);
    // Header, one connection, rule and sum row. A vertical tab or form feed would not change this
    // count, hence the search for the characters themselves further down.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4) << table;
    // Each control character becomes one space, so the letters stay apart and the width of the
    // column still fits.
    EXPECT_NE(table.find("\nDF\xC3\x9C: a b c d "), std::string::npos) << table;
    EXPECT_EQ(table.find_first_of("\t\x0B\x0C"), std::string::npos);
}

#ifdef __linux__
// A line of some MB is skipped as no session, and no more of it is held than a session's longest
// line.
TEST_F(ReportTest, ALineOfSomeMegabytesIsSkippedWithinAMemoryLimit) {
    // The log is put together before the limit applies, as it is larger than the limit itself. The
    // first long line is followed by a session that must still be read, the second ends with the
    // file and has no line end.
    write_bytes(path, line(at(2026, 3, 1), 60) + test::long_line(24 << 20) + "\r\n" +
                          line(at(2026, 3, 2), 120) + "Mo.;" + test::long_line(3 << 20));
    // The line of 24 MiB does not fit into 16 MiB, so reading it whole would fail. The function
    // tells its findings by the text it returns, empty when all is right, and the text is checked
    // after the call.
    const std::string error = test::run_within_memory(16 << 20, [&]() -> std::string {
        const TReport r =
            make_report(path, TGrouping::month, {}, settings, at(2027, 12, 31),
                        [this](const TSkippedLine& line) { skipped.push_back(line.message()); });
        // The second number is 4, so the long line before it was counted as one line although it
        // was not kept.
        if (skipped != std::vector<std::string>{"Zeile 2: l\xE4nger als 1 MiB",
                                                "Zeile 4: l\xE4nger als 1 MiB"}) {
            return "skipped: " + testing::PrintToString(skipped);
        }
        // The sessions on either side of the first long line: 60 + 120 = 180.
        if (r.sum.sessions != 2 || r.sum.seconds != 180) {
            return "sum: " + std::to_string(r.sum.sessions) + " " + std::to_string(r.sum.seconds);
        }
        return {};
    });
    EXPECT_EQ(error, "");
}
#endif

}  // namespace
}  // namespace tvl::report
