// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/PeriodTotals.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Fakes.h"
#include "FullReadTotals.h"
#include "SystemFiles.h"
#include "TempDir.h"
#include "log/Errors.h"
#include "log/LineRule.h"
#include "log/LogEintrag.h"
#include "log/LogFiles.h"
#ifdef __linux__
#include "MemoryLimit.h"
#endif
#include "platform/ProgramPath.h"

namespace tvl::test {
namespace {

// What one call gave: a duration, or an error with its message.
struct TOutcome {
    // PrintTo uses this value as an index into its table of names, so both lists must keep the
    // same order; a kind added here needs a name there.
    enum TKind { value, convert_error, in_out_error } kind = value;
    double days = 0;
    std::string message;

    // The days are compared as doubles with no tolerance. The totals under test therefore have to
    // arrive at the very same double as the full read, not merely at a close one; hand-made
    // figures that may differ in the last bits go through close_to instead.
    bool operator==(const TOutcome&) const = default;
};

// GoogleTest finds this function through the type's namespace and calls it for failure messages
// and in PrintToString. Without it an outcome would be shown as raw bytes.
void PrintTo(const TOutcome& outcome, std::ostream* out) {
    static const char* const kKinds[] = {"value", "EConvertError", "EInOutError"};
    *out << kKinds[outcome.kind] << " ";
    // Only a value has a duration worth showing; for the two error kinds days is 0 and the message
    // tells them apart.
    if (outcome.kind == TOutcome::value) {
        // Seventeen significant digits are enough to tell any two doubles apart, so two durations
        // that fail the exact comparison never look alike in the message.
        out->precision(17);
        *out << outcome.days << " (" << outcome.days * 86400 << " s)";
    } else {
        *out << "\"" << outcome.message << "\"";
    }
}

// Calls sum and turns its two expected exceptions into data, so that a failure can be compared
// with == just as a duration can. An exception of another type is not caught here and fails the
// test itself.
template <typename F>
TOutcome outcome_of(F&& sum) {
    // sum() has to run inside the try block, which is why callers hand over a lambda and not a
    // finished value.
    try {
        return {TOutcome::value, sum(), {}};
    } catch (const EConvertError& e) {
        // days is set to 0 for errors, so that two errors are equal exactly when their kind and
        // message are.
        return {TOutcome::convert_error, 0, e.message()};
    } catch (const EInOutError& e) {
        return {TOutcome::in_out_error, 0, e.message()};
    }
}

// FromOneLog walks this array in step with its expected values, so the order today, month, total
// must match the order there. The random test picks from it by index.
constexpr TPeriod kPeriods[] = {TPeriod::today, TPeriod::month, TPeriod::total};

// The file system as one whose change times may hide a change made within a tick of them.
class TCoarseChangeTimes : public TFileAccess {
public:
    // The answer is the same for each descriptor, whatever the file system really offers, which
    // takes the machine's own precision out of the tests that use this class.
    bool fine_change_times(int) const override { return false; }
};

// Change times that never move, in whole seconds: every change within the tick of them hides
// from the stamp unless the size tells.
class TPinnedChangeTimes final : public TCoarseChangeTimes {
public:
    explicit TPinnedChangeTimes(int64_t second) : second_(second) {}
    // The real stamp is taken first, so a file that cannot be examined still gives false; only
    // then are the times replaced. The size and whatever else the stamp holds stay real.
    bool stamp_of_path(const std::string& path, TFileStamp& stamp) const override {
        return TFileAccess::stamp_of_path(path, stamp) && pin(stamp);
    }
    // The stamp by descriptor must be pinned just like the one by path. If only one of them were,
    // the two would differ for an unchanged file.
    bool stamp_of_file(int fd, TFileStamp& stamp) const override {
        return TFileAccess::stamp_of_file(fd, stamp) && pin(stamp);
    }

private:
    // Returns true in all cases so that the callers can chain it behind && and have it run only on
    // a stamp that was really filled.
    bool pin(TFileStamp& stamp) const {
        // Both times are set. Were the change time left real, it would give away a rewrite that
        // these tests mean to hide.
        stamp.mtime_sec = stamp.ctime_sec = second_;
        stamp.mtime_nsec = stamp.ctime_nsec = 0;
        return true;
    }
    // Whole seconds since the epoch, as the test takes them from the system clock.
    int64_t second_;
};

// A log beside a program file in a temp folder, the totals object on it, and the plain full read
// to hold it against.
class PeriodTotalsTest : public ::testing::Test, protected test::TLogSetup {
protected:
    // The base classes are built before the members, so log_files, settings and clock exist by the
    // time totals is given them. Tests change settings and clock later and expect totals to
    // follow. The lambda keeps this, so totals must not outlive the fixture, which holds as it is
    // a member. A null access stands for the system's own file access.
    explicit PeriodTotalsTest(const TFileAccess* access = nullptr)
        : totals{[this] { return log_files.log_file(); }, settings, clock, &log_files.own_appends(),
                 access} {
        // The expected figures of the case tables rest on this moment: 02.03.2001 is today,
        // 01.03.2001 is this month only, and 28.02.2001 counts for the total alone.
        clock.set(2001, 3, 2, 12, 0, 0);
    }

    // Asks the object under test. It lives as long as the fixture and may answer from what it
    // remembers of earlier calls, so the order in which a test calls this and changes the log is
    // part of what is tested.
    TOutcome cached(TPeriod period) {
        switch (period) {
            case TPeriod::today: return outcome_of([&] { return totals.sum_today(); });
            case TPeriod::month: return outcome_of([&] { return totals.sum_month(); });
            case TPeriod::total: break;
        }
        // Total is answered behind the switch rather than in it, so that each path through the
        // function returns a value.
        return outcome_of([&] { return totals.sum_total(); });
    }
    // Takes nothing from totals: it is given the path, the settings and the clock and computes the
    // sum anew. That independence is what makes it a yardstick for cached.
    TOutcome reference(TPeriod period) {
        return outcome_of([&] { return full_read::sum(period, log, settings, clock); });
    }
    // The refresh of the main window: today, month, total, each against a full read.
    void expect_same_as_full_read(const std::string& context) {
        // A failed EXPECT does not end the loop, so one run shows which of the three periods
        // differ. The content of the log goes into the message, since in the random test it cannot
        // be told from the source.
        for (const TPeriod period : kPeriods) {
            const TOutcome expected = reference(period);
            EXPECT_EQ(cached(period), expected)
                << context << ", period " << static_cast<int>(period)
                << "\nfile: " << testing::PrintToString(read_bytes(log));
        }
    }

    // Declared before totals and taken from the same log_files that the lambda in the constructor
    // asks, so both name one file.
    std::string log = log_files.log_file();
    TPeriodTotals totals;
};

// Durations are fractions of a day: seconds(1800) holds 1800 / 86400, about 0.0208 days.
TOutcome seconds(double s) {
    return {TOutcome::value, s / 86400, {}};
}
// The error of the number-th line, which quotes the line and the field that does not read as
// they are shown.
TOutcome bad_time(int number, const std::string& line, const std::string& field) {
    return {TOutcome::convert_error, 0,
            "Zeile " + std::to_string(number) + " \x84" + line + "\x93: '" + field +
                "' ist keine g\xFCltige Zeit"};
}
// Differs from bad_time in the last words only. Which of the two is expected tells whether the
// Datum or the Dauer stopped the sum.
TOutcome bad_date(int number, const std::string& line, const std::string& field) {
    return {TOutcome::convert_error, 0,
            "Zeile " + std::to_string(number) + " \x84" + line + "\x93: '" + field +
                "' ist kein g\xFCltiges Datum"};
}

// A value within a microsecond: the sums add day fractions, so a hand-made figure in seconds
// need not be the same double.
bool close_to(const TOutcome& got, const TOutcome& expected) {
    // Only the duration gets a tolerance; kind and message must match to the byte.
    if (got.kind != expected.kind || got.message != expected.message) {
        return false;
    }
    // The difference is in days, so it is scaled to seconds before it is held against the
    // microsecond. For two errors both durations are 0 and this is true.
    return std::fabs(got.days - expected.days) * 86400 < 1e-6;
}

// One log and what each period should give for it at the fixture's clock. The two tables of this
// type run through the same test body.
struct TCase {
    // Turned into the test's name by case_name, so within one table two names must still differ
    // once their punctuation has become underscores.
    const char* name;
    // Written to the log as it stands, line ends and control characters included.
    std::string bytes;
    // For today a Datum that does not read is simply not today's and raises no error, as the cases
    // with 31.02.2001 and with a foreign line show. The Dauer matters only on lines of today.
    TOutcome today;
    // For the month each Datum has to read, since otherwise nobody could say whether the line
    // belongs to it. On a line where both fields are bad, the Datum is the one reported.
    TOutcome month;
    // The total does not look at the Datum at all: a line dated 31.02.2001 with a Dauer of
    // 00:10:00 adds its 600 seconds. In return a bad Dauer of any month fails it.
    TOutcome total;
};

// Friday, 2 March 2001, noon; dd.MM.yyyy and HH:mm:ss.
const TCase kCases[] = {
    {"no file content: one blank line, passed over", "", seconds(0), seconds(0), seconds(0)},
    {"today's sessions add up",
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n"
     "Fr.;02.03.2001;11:00:00;11:20:00;00:20:00;manuell\r\n",
     seconds(1800), seconds(1800), seconds(1800)},
    {"blank lines anywhere are passed over",
     "\r\nFr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n\r\n\r\n", seconds(600),
     seconds(600), seconds(600)},
    {"the same month a year ago is not this month",
     "Do.;02.03.2000;10:00:00;10:30:00;00:30:00;manuell\r\n", seconds(0), seconds(0),
     seconds(1800)},
    {"a session past midnight counts for the day it started",
     "Do.;01.03.2001;23:50:00;00:10:00;00:20:00;manuell\r\n"
     "Mi.;28.02.2001;23:50:00;00:10:00;00:20:00;manuell\r\n",
     seconds(0), seconds(1200), seconds(2400)},
    // Today is today's date by its value, whatever the form of its text.
    {"a date of another form is today's too",
     "Fr.;2.3.2001;10:00:00;10:05:00;00:05:00;manuell\r\n"
     "Fr.;02.03.01;10:00:00;10:05:00;00:05:00;manuell\r\n"
     "Fr.;2001-03-02;10:00:00;10:05:00;00:05:00;manuell\r\n"
     "Fr.;03/02/2001;10:00:00;10:05:00;00:05:00;manuell\r\n",
     seconds(1200), seconds(1200), seconds(1200)},
    {"durations of 24 hours and more count in full",
     "Fr.;02.03.2001;00:00:00;01:00:00;25:00:00;manuell\r\n"
     "Fr.;02.03.2001;01:00:00;12:00:00;11:00:00;manuell\r\n",
     seconds(36 * 3600), seconds(36 * 3600), seconds(36 * 3600)},
    {"a line that ends after Dauer has none", "Fr.;02.03.2001;10:00:00;10:30:00;00:30:00\r\n",
     bad_time(1, "Fr.;02.03.2001;10:00:00;10:30:00;00:30:00", ""),
     bad_time(1, "Fr.;02.03.2001;10:00:00;10:30:00;00:30:00", ""),
     bad_time(1, "Fr.;02.03.2001;10:00:00;10:30:00;00:30:00", "")},
    {"a bad Dauer in another month fails the total only",
     "Mo.;05.02.2001;10:00:00;10:30:00;xx;manuell\r\n"
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n",
     seconds(600), seconds(600), bad_time(1, "Mo.;05.02.2001;10:00:00;10:30:00;xx;manuell", "xx")},
    {"a bad Datum fails the month only", "Sa.;31.02.2001;10:00:00;10:10:00;00:10:00;manuell\r\n",
     seconds(0), bad_date(1, "Sa.;31.02.2001;10:00:00;10:10:00;00:10:00;manuell", "31.02.2001"),
     seconds(600)},
    {"the first failing line names the error",
     "Fr.;02.03.2001;10:00:00;10:10:00;1:2:3x;manuell\r\n"
     "Fr.;02.03.2001;10:00:00;10:10:00;yy;manuell\r\n"
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n",
     bad_time(1, "Fr.;02.03.2001;10:00:00;10:10:00;1:2:3x;manuell", "1:2:3x"),
     bad_time(1, "Fr.;02.03.2001;10:00:00;10:10:00;1:2:3x;manuell", "1:2:3x"),
     bad_time(1, "Fr.;02.03.2001;10:00:00;10:10:00;1:2:3x;manuell", "1:2:3x")},
    {"lines of blanks and tabs are passed over",
     "Mo.;02.03.2001;10:00:00;11:00:00;01:00:00;manuell\r\n  \r\n\t\r\n \t \r\n   ", seconds(3600),
     seconds(3600), seconds(3600)},
    // Counted are the lines the file holds, each line end of the rule ending one, passed-over
    // lines, long lines and those of the quick reading among them.
    {"the failing line's number",
     "\r\n  \r\n"                                           // 1, 2
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r"  // 3
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\n"  // 4
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;" +         // 5
         std::string(100, 'x') +
         "\r\n" +                                                  //
         "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n"   // 6
         "Fr.;02.03.2001;10:00:00;10:10:00;0:10:xx;manuell\r\n"    // 7 bad Dauer
         "Fr.;2.3.2001;10:00:00;10:10:00;00:10:00;manuell\r\n"     // 8
         "Fr.;32.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n",  // 9 bad Datum
     bad_time(7, "Fr.;02.03.2001;10:00:00;10:10:00;0:10:xx;manuell", "0:10:xx"),
     bad_time(7, "Fr.;02.03.2001;10:00:00;10:10:00;0:10:xx;manuell", "0:10:xx"),
     bad_time(7, "Fr.;02.03.2001;10:00:00;10:10:00;0:10:xx;manuell", "0:10:xx")},
    {"the second of two bad lines fails what the first did not",
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n"
     "Fr.;32.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n"
     "Fr.;02.03.2001;10:00:00;10:10:00;kaputt;manuell\r\n",
     bad_time(3, "Fr.;02.03.2001;10:00:00;10:10:00;kaputt;manuell", "kaputt"),
     bad_date(2, "Fr.;32.03.2001;10:00:00;10:10:00;00:10:00;manuell", "32.03.2001"),
     bad_time(3, "Fr.;02.03.2001;10:00:00;10:10:00;kaputt;manuell", "kaputt")},
    {"control characters of the text are shown",
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n"
     "Fr.;0\x01.03.2001;10:00:00;10:10:00;00:\x1B[2J;manuell\r\n",
     seconds(600),
     bad_date(2, "Fr.;0\\x01.03.2001;10:00:00;10:10:00;00:\\x1B[2J;manuell", "0\\x01.03.2001"),
     bad_time(2, "Fr.;0\\x01.03.2001;10:00:00;10:10:00;00:\\x1B[2J;manuell", "00:\\x1B[2J")},
    {"a long line is cut after 80 characters, and so is its field",
     "Fr.;02.03.2001;10:00:00;10:10:00;" + std::string(200, '9') + ";manuell\r\n",
     bad_time(1, "Fr.;02.03.2001;10:00:00;10:10:00;" + std::string(47, '9') + "\x85",
              std::string(80, '9') + "\x85"),
     bad_time(1, "Fr.;02.03.2001;10:00:00;10:10:00;" + std::string(47, '9') + "\x85",
              std::string(80, '9') + "\x85"),
     bad_time(1, "Fr.;02.03.2001;10:00:00;10:10:00;" + std::string(47, '9') + "\x85",
              std::string(80, '9') + "\x85")},
    {"a lone LF ends a line",
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\n"
     "Fr.;02.03.2001;11:00:00;11:20:00;00:20:00;manuell\n"
     "Fr.;02.03.2001;12:00:00;12:01:00;00:01:00;manuell",
     seconds(1860), seconds(1860), seconds(1860)},
    {"a CR alone ends a line",
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r"
     "Fr.;02.03.2001;11:00:00;11:20:00;00:20:00;manuell\r",
     seconds(1800), seconds(1800), seconds(1800)},
    {"a last line without line end counts",
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n"
     "Fr.;02.03.2001;11:00:00;11:20:00;00:20:00;manuell",
     seconds(1800), seconds(1800), seconds(1800)},
    {"Ctrl+Z ends the file",
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n\x1A"
     "Fr.;02.03.2001;11:00:00;11:20:00;00:20:00;manuell\r\nxx\r\n",
     seconds(600), seconds(600), seconds(600)},
    {"Ctrl+Z inside a line ends it",
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\nFr.;02.03.2001;11:00\x1A:00;",
     bad_time(2, "Fr.;02.03.2001;11:00", ""), bad_time(2, "Fr.;02.03.2001;11:00", ""),
     bad_time(2, "Fr.;02.03.2001;11:00", "")},
    {"a comment may hold semicolons",
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;DF\xDC: a;b;;c\r\n", seconds(600), seconds(600),
     seconds(600)},
    {"few fields leave Datum and Dauer empty", "Fr.;02.03.2001\r\n", seconds(0),
     bad_date(1, "Fr.;02.03.2001", ""), bad_time(1, "Fr.;02.03.2001", "")},
    {"a foreign line does not touch today", "hello\r\n", seconds(0), bad_date(1, "hello", ""),
     bad_time(1, "hello", "")},
    {"long lines",
     "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;" + std::string(100, 'x') + "\r\n" +
         std::string(70, 'T') + ";02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n" +
         "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;" + std::string(300000, 'y') + "\r\n",
     seconds(1800), seconds(1800), seconds(1800)},
};

// Shows the case by its name; the bytes of a case may run to 300000 characters and more.
void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case gets a fixture of its own, so totals starts with nothing remembered and an empty temp
// folder.
class PeriodTotalsCases : public PeriodTotalsTest, public ::testing::WithParamInterface<TCase> {};

// Two checks per period: the full read is held against the hand-made figure, then the totals
// against the full read. The first keeps the yardstick itself honest; without it a mistake shared
// by both readings would pass.
TEST_P(PeriodTotalsCases, FromOneLog) {
    const TCase& c = GetParam();
    write_bytes(log, c.bytes);
    const TOutcome expected[] = {c.today, c.month, c.total};
    // The index runs through kPeriods and expected together. The log is not touched in between, so
    // month and total are asked of an object that has already read it for today.
    for (int i = 0; i < 3; ++i) {
        const TOutcome full = reference(kPeriods[i]);
        EXPECT_TRUE(close_to(full, expected[i]))
            << "full read, period " << i << ": " << testing::PrintToString(full);
        // Compared without tolerance, unlike the hand-made figure above, for both sides add up the
        // same lines.
        EXPECT_EQ(cached(kPeriods[i]), full) << "period " << i;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names. "today's sessions add
// up" becomes today_s_sessions_add_up.
std::string case_name(const testing::TestParamInfo<TCase>& param) {
    std::string name;
    for (const char* p = param.param.name; *p != 0; ++p) {
        // isalnum is undefined for negative values, which a plain char may have, hence the cast.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Log, PeriodTotalsCases, ::testing::ValuesIn(kCases), case_name);

// A line after lines of its own shape (same Tag and Datum, separators in the same places, a
// Dauer of the common shape, a comment seen just before) is read from where theirs stood; each
// line here looks like them in all but one place, which must send it the general way.
const std::string kShaped = "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n";
// Two such lines, so that the tested line has a predecessor that itself followed one of the same
// shape. The string is built at start-up from kShaped and used by kShapeCases, so the three must
// stay in this order in the file.
const std::string kTwoShaped = kShaped + kShaped;

// Puts the line at number 3, with two good lines of 600 seconds before it and one behind it. The
// good lines give 1800 seconds, the base that the expected sums start from. The one behind shows
// that the reading goes on rightly after the odd line. The argument may itself hold several lines,
// joined by CR LF.
std::string after_shaped(const std::string& line) {
    return kTwoShaped + line + "\r\n" + kShaped;
}

// The sums are 1800 plus what the odd line gives. With a separator moved into Startzeit,
// "10:00;00;10:10:00" makes one field more, the Dauer is now 10:10:00, and 36600 seconds are
// added. Of the three lines with AM and PM, the last has its Dauer at 00:20:00, so they add 600 +
// 600 + 1200 and the sum is 4200.
const TCase kShapeCases[] = {
    {"lines of one shape", kTwoShaped + kShaped + kShaped, seconds(2400), seconds(2400),
     seconds(2400)},
    {"minutes of 60", after_shaped("Fr.;02.03.2001;10:00:00;10:10:00;00:60:00;manuell"),
     bad_time(3, "Fr.;02.03.2001;10:00:00;10:10:00;00:60:00;manuell", "00:60:00"),
     bad_time(3, "Fr.;02.03.2001;10:00:00;10:10:00;00:60:00;manuell", "00:60:00"),
     bad_time(3, "Fr.;02.03.2001;10:00:00;10:10:00;00:60:00;manuell", "00:60:00")},
    {"seconds of 60", after_shaped("Fr.;02.03.2001;10:00:00;10:10:00;00:00:60;manuell"),
     bad_time(3, "Fr.;02.03.2001;10:00:00;10:10:00;00:00:60;manuell", "00:00:60"),
     bad_time(3, "Fr.;02.03.2001;10:00:00;10:10:00;00:00:60;manuell", "00:00:60"),
     bad_time(3, "Fr.;02.03.2001;10:00:00;10:10:00;00:00:60;manuell", "00:00:60")},
    {"a Dauer of 24 hours", after_shaped("Fr.;02.03.2001;10:00:00;10:10:00;24:00:00;manuell"),
     seconds(1800 + 86400), seconds(1800 + 86400), seconds(1800 + 86400)},
    {"the longest common Dauer", after_shaped("Fr.;02.03.2001;10:00:00;10:10:00;99:59:59;manuell"),
     seconds(1800 + 359999), seconds(1800 + 359999), seconds(1800 + 359999)},
    {"a letter in the Dauer", after_shaped("Fr.;02.03.2001;10:00:00;10:10:00;00:1x:00;manuell"),
     bad_time(3, "Fr.;02.03.2001;10:00:00;10:10:00;00:1x:00;manuell", "00:1x:00"),
     bad_time(3, "Fr.;02.03.2001;10:00:00;10:10:00;00:1x:00;manuell", "00:1x:00"),
     bad_time(3, "Fr.;02.03.2001;10:00:00;10:10:00;00:1x:00;manuell", "00:1x:00")},
    {"a Dauer with other separators",
     after_shaped("Fr.;02.03.2001;10:00:00;10:10:00;00.20.00;manuell"), seconds(3000),
     seconds(3000), seconds(3000)},
    {"a Dauer of one-digit hours", after_shaped("Fr.;02.03.2001;10:00:00;10:10:00;0:20:00;manuell"),
     seconds(3000), seconds(3000), seconds(3000)},
    {"a separator moved into Startzeit",
     after_shaped("Fr.;02.03.2001;10:00;00;10:10:00;00:10:00;manuell"), seconds(1800 + 36600),
     seconds(1800 + 36600), seconds(1800 + 36600)},
    {"a line end within Startzeit", after_shaped("Fr.;02.03.2001;10:00\r00:10:10:00;00:10:00;x"),
     bad_time(3, "Fr.;02.03.2001;10:00", ""), bad_time(3, "Fr.;02.03.2001;10:00", ""),
     bad_time(3, "Fr.;02.03.2001;10:00", "")},
    {"AM and PM in Stoppzeit",
     after_shaped("Fr.;02.03.2001;10:00:00;10:10:00 AM;00:10:00;manuell\r\n"
                  "Fr.;02.03.2001;10:00:00;10:10:00 PM;00:10:00;manuell\r\n"
                  "Fr.;02.03.2001;10:00:00;10:10:00 P;00:20:00;00:10:00;x"),
     seconds(4200), seconds(4200), seconds(4200)},
    {"the 29th of February of a year without one",
     after_shaped("Do.;29.02.2001;10:00:00;10:10:00;00:10:00;manuell"), seconds(1800),
     bad_date(3, "Do.;29.02.2001;10:00:00;10:10:00;00:10:00;manuell", "29.02.2001"), seconds(2400)},
    {"another year's date of the same length",
     after_shaped("Fr.;02.03.2000;10:00:00;10:10:00;00:10:00;manuell"), seconds(1800),
     seconds(1800), seconds(2400)},
    {"a one-digit day and a year without century",
     after_shaped("Fr.;2.3.2001;10:00:00;10:10:00;00:10:00;manuell\r\n"
                  "Fr.;02.03.01;10:00:00;10:10:00;00:10:00;manuell"),
     seconds(3000), seconds(3000), seconds(3000)},
    {"another Tag on the same date", after_shaped("Sa.;02.03.2001;10:00:00;10:10:00;00:10:00;x"),
     seconds(2400), seconds(2400), seconds(2400)},
    // A comment that begins as the last one did, and line ends next to the last one's.
    {"comments like the last",
     after_shaped("Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell2\r\n"
                  "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuelX\r\n"
                  "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;"),
     seconds(3600), seconds(3600), seconds(3600)},
    {"line ends next to the last one's",
     kTwoShaped +
         "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\r\n"  // 3, 4
         "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\n\r\n"  // 5, 6
         "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\n"      // 7
         "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\n"      // 8
         "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r"      // 9
         "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n" +  // 10
         kShaped +
         "Fr.;02.03.2001;10:00:00;10:10:00;00:70:00;manuell",  // 11, 12
     bad_time(12, "Fr.;02.03.2001;10:00:00;10:10:00;00:70:00;manuell", "00:70:00"),
     bad_time(12, "Fr.;02.03.2001;10:00:00;10:10:00;00:70:00;manuell", "00:70:00"),
     bad_time(12, "Fr.;02.03.2001;10:00:00;10:10:00;00:70:00;manuell", "00:70:00")},
};

// Runs the body of FromOneLog over the second table. The prefix keeps its tests apart from those
// of the first.
INSTANTIATE_TEST_SUITE_P(AfterLinesOfItsShape, PeriodTotalsCases, ::testing::ValuesIn(kShapeCases),
                         case_name);

// The same in other regional forms: after two lines the program wrote today, a third like them
// but for one field reads as the plain full read has it.
TEST_F(PeriodTotalsTest, ALineAfterLinesOfItsShapeInEachRegionalForm) {
    // The forms differ in what a reading by position depends on: the order of the date's parts,
    // the separators, leading zeros, and a text for AM or PM behind the time.
    const TRegionalSettings kForms[] = {
        default_regional_settings(),
        {"MM/dd/yyyy", '/', "hh:mm:ss tt", ':', "AM", "PM"},
        {"yyyy-MM-dd", '-', "HH.mm.ss", '.', "", ""},
        {"d.M.yy", '.', "H:mm:ss", ':', "", ""},
    };
    // One totals object goes through all forms, so it also has to drop what it read under the
    // settings before.
    for (const TRegionalSettings& form : kForms) {
        settings = form;
        // Ten o'clock today: today() gives the whole day and the fraction 10/24 the hour. The
        // session lasts 600 seconds, or ten minutes.
        const TDateTime start = today(clock) + 10.0 / 24;
        const TDateTime elapsed = 600.0 / 86400;
        // Built by the program's own functions, so that the shaped lines are what it would really
        // write under this form.
        const TLogEintrag entry = make_log_entry(start, start + elapsed, elapsed, "manuell", form);
        const std::string shaped = log_line(entry) + "\r\n";
        // Changes Datum and Dauer in a copy and leaves the other fields as they are, so the line
        // departs from its neighbours in just the place under test.
        const auto line_with = [&](const std::string& datum, const std::string& dauer) {
            TLogEintrag changed = entry;
            changed.Datum = datum;
            changed.Dauer = dauer;
            return log_line(changed);
        };
        const char sep = form.time_separator;
        // Each text leaves the common shape in one way: minutes or seconds of 60, a full 24 hours,
        // a one-digit hour, a letter for a digit, semicolons that split the field into three, and
        // a PM behind the time. The form's own separator is used, or the line would differ in that
        // as well.
        const std::string kDauern[] = {
            std::string("00") + sep + "60" + sep + "00",
            std::string("00") + sep + "00" + sep + "60",
            std::string("24") + sep + "00" + sep + "00",
            std::string("0") + sep + "10" + sep + "00",
            std::string("0x") + sep + "10" + sep + "00",
            "00;10;00",
            std::string("10") + sep + "00" + sep + "00 PM",
        };
        for (const std::string& dauer : kDauern) {
            // As in after_shaped, two lines of the shape come before the odd one and another
            // behind it.
            write_bytes(log, shaped + shaped + line_with(entry.Datum, dauer) + "\r\n" + shaped);
            // There is no hand-made figure here, because the right answer depends on the form; the
            // full read decides.
            expect_same_as_full_read(form.short_date_format + ", Dauer " + dauer);
        }
        std::string wrong_character = entry.Datum;
        // Index 1 hits a digit in the forms with leading zeros, as in 0x.03.2001, and the
        // separator in d.M.yy, where 2.3.01 becomes 2x3.01.
        wrong_character[1] = 'x';
        std::string other_separator = entry.Datum;
        // Replaces each separator and leaves the digits in place, so only a look at the separators
        // themselves can tell this date from a good one.
        std::replace(other_separator.begin(), other_separator.end(), form.date_separator, '#');
        // The last two are good dates that are not today: yesterday, 1 March 2001, is still in
        // this month, while 366 days back is 1 March 2000, the same month of another year. Taking
        // the date over from the line before would count both for today.
        for (const std::string& datum :
             {wrong_character, other_separator, format_date(today(clock) - 1, form),
              format_date(today(clock) - 366, form)}) {
            write_bytes(log, shaped + shaped + line_with(datum, entry.Dauer) + "\r\n" + shaped);
            expect_same_as_full_read(form.short_date_format + ", Datum " + datum);
        }
    }
}

// Dates and durations of every shape read exactly as parse_date and parse_duration read them.
TEST_F(PeriodTotalsTest, OddDatesAndDurations) {
    // Written with dots; the loop below puts in the separator of the form. Next to good dates
    // there are impossible days and months, years of odd length, stray blanks, parts too few or
    // empty, a sign, and a number too large for the usual integer types.
    const char* const kDates[] = {"02.03.2001",
                                  "2.3.2001",
                                  "02.03.01",
                                  "2.3.1",
                                  "02.03.0001",
                                  "02.03.200",
                                  "29.02.2001",
                                  "29.02.2000",
                                  "31.04.2001",
                                  "01.13.2001",
                                  "00.03.2001",
                                  "02.00.2001",
                                  "02.03.10000",
                                  " 02.03.2001",
                                  "02.03.2001 ",
                                  "02. 03.2001",
                                  "02.03",
                                  "02.03.2001.",
                                  "02..2001",
                                  "0002.0003.2001",
                                  "2.3.-1",
                                  "99999999999999999999.3.2001",
                                  ""};
    // Besides the common shape these hold hours of many digits, minutes and seconds at and beyond
    // 59, too few and too many parts, AM and PM in right and wrong places, a sign, and a semicolon
    // that ends the field early.
    const char* const kDurations[] = {"00:10:00",
                                      "0:0:1",
                                      "24:00:00",
                                      "123456:00:00",
                                      "1234567890:00:00",
                                      "00:60:00",
                                      "00:00:60",
                                      "00:59:59",
                                      "00:010:00",
                                      "00:10",
                                      "10",
                                      " 00:10:00",
                                      "00:10:00 ",
                                      "00:10:00:00",
                                      "1:00:00 PM",
                                      "12:00:00 AM",
                                      "PM 1:00:00",
                                      "13:00:00 PM",
                                      "00:1:1",
                                      "-1:00:00",
                                      "00;10:00",
                                      "99999999999999999999999:00:00",
                                      ""};
    // The third form has AM and PM texts of its own, so a Dauer ending in PM is not read with the
    // marker of the settings there.
    const TRegionalSettings kSettings[] = {
        default_regional_settings(),
        {"M/d/yyyy", '/', "h:mm:ss tt", ':', "AM", "PM"},
        {"yyyy-MM-dd", '-', "HH:mm:ss", ':', "vorm.", "nachm."},
    };
    for (const TRegionalSettings& each : kSettings) {
        settings = each;
        // Each date meets each duration, so there are lines with both fields bad, where it matters
        // which error is named for which period.
        for (const char* date : kDates) {
            for (const char* duration : kDurations) {
                std::string datum = date;
                // Only the separator is exchanged. The order of the numbers stays, so the same
                // text may mean another date, or none, in another form.
                if (settings.date_separator != '.') {
                    std::replace(datum.begin(), datum.end(), '.', settings.date_separator);
                }
                // The log is rewritten for each pair while totals lives on. Many of these files
                // have the same size as the one before, so the object must also notice each
                // rewrite.
                write_bytes(log, std::string("Fr.;") + datum + ";10:00:00;10:10:00;" + duration +
                                     ";manuell\r\n");
                expect_same_as_full_read(settings.short_date_format + " " + datum + " " + duration);
            }
        }
    }
}

// The quick reading of common dates knows the leap years as parse_date does.
TEST_F(PeriodTotalsTest, TheTwentyNinthOfFebruaryOfACenturyIsNoDate) {
    // Both years divide by 100 but not by 400 and so have no 29 February. A rule that looks at the
    // division by 4 alone would accept them.
    for (const char* date : {"29.02.1900", "29.02.2100"}) {
        write_bytes(log, std::string("Mo.;") + date + ";10:00:00;10:10:00;00:10:00;manuell\r\n");
        EXPECT_EQ(
            cached(TPeriod::month),
            bad_date(1, std::string("Mo.;") + date + ";10:00:00;10:10:00;00:10:00;manuell", date));
        // The total does not read the Datum, so the same line counts its 600 seconds there.
        EXPECT_EQ(cached(TPeriod::total), seconds(600));
    }
    // 2000 divides by 400, so this date exists. It lies in another month than the clock's, hence 0
    // and no error.
    write_bytes(log, "Di.;29.02.2000;10:00:00;10:10:00;00:10:00;manuell\r\n");
    EXPECT_EQ(cached(TPeriod::month), seconds(0));
}

// The fixture writes no log of its own, so at first there is no file at the path.
TEST_F(PeriodTotalsTest, NoLogFileGivesZero) {
    for (const TPeriod period : kPeriods) {
        EXPECT_EQ(cached(period), seconds(0));
    }
    // A folder in its place is no missing log but one that cannot be read: not 0, but said.
    std::filesystem::create_directory(log);
    // The same object has just answered 0 for the absent log; that answer must not live on once
    // something stands at the path.
    for (const TPeriod period : kPeriods) {
        EXPECT_EQ(cached(period),
                  (TOutcome{TOutcome::in_out_error, 0, log + " ist ein Ordner, keine Datei"}));
    }
}

// A long log read in pieces: after a line of odd length, blank lines put a CR at every odd
// offset, so any piece of an even size ends between a CR and its LF.
TEST_F(PeriodTotalsTest, LineEndAcrossThePiecesOfALongLog) {
    // 51 bytes with its CR LF. The first blank line then has its CR at offset 51 and its LF at 52,
    // and so on in steps of two.
    std::string bytes = "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;DF\xDC: xy\r\n";
    // Guards the arrangement: with an even length the CRs would stand at even offsets and no even
    // piece would end between the two.
    ASSERT_EQ(bytes.size() % 2, 1u);
    // Gives 600000 bytes of blank lines, long enough to need more than one piece.
    for (int i = 0; i < 300000; ++i) {
        bytes += "\r\n";
    }
    write_bytes(log, bytes);
    for (const TPeriod period : kPeriods) {
        EXPECT_EQ(cached(period), reference(period));
        // Says outright what the sum is, in case both readings stumble over the split in the same
        // way.
        EXPECT_EQ(cached(period), seconds(600));
    }
}

TEST_F(PeriodTotalsTest, AfterTheDateFormatChangedTheOldLinesStillCountForToday) {
    // Written through the program's own writer, with the Datum in the form then valid, 02.03.2001.
    log_files.write_log_entry(now(clock) - 1.0 / 24, now(clock), 1.0 / 24, "manuell");
    EXPECT_EQ(cached(TPeriod::today), seconds(3600));
    // Changes the settings that totals was given; the log stays as it is. Its date no longer has
    // the form that today would be written in, yet it must still be seen as today by its value.
    settings.short_date_format = "yyyy-MM-dd";
    settings.date_separator = '-';
    EXPECT_EQ(cached(TPeriod::today), seconds(3600));
    expect_same_as_full_read("after the date format changed");
}

#ifdef __linux__
// The process may open no more files: the log exists but cannot be opened. Linux only: Windows
// has no per-process limit on open handles to lower.
class TNoMoreFiles {
public:
    // dup returns the lowest free descriptor. If 0 to 6 are taken it gives 7, and a limit of 7
    // allows no number above 6, so the next open fails. Descriptor 0 has to be open for this, and
    // none below the limit may be closed while the object lives, for that would free a slot.
    TNoMoreFiles() {
        // Saved before anything is changed, because the destructor puts exactly this back.
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowest_free = dup(0);
        close(lowest_free);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard one stays, so the process may raise the soft
        // one again without special rights.
        limit.rlim_cur = static_cast<rlim_t>(lowest_free);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Lifts the limit at the end of the scope, also when the scope is left early. Later tests in
    // this process need to open files again.
    ~TNoMoreFiles() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(PeriodTotalsTest, LogThatCannotBeOpenedFailsWithTheIOError) {
    write_bytes(log, "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n");
    // Lets the totals remember 600 seconds, so that the calls below have an old answer they might
    // wrongly give.
    EXPECT_EQ(cached(TPeriod::total), seconds(600));
    // As long as the line before and different in content, so the remembered sum is no longer true
    // and the log has to be opened to learn the new one.
    write_bytes(log, "Fr.;02.03.2001;10:00:00;10:20:00;00:20:00;manuell\r\n");
    {
        // Lives to the end of this block; the last check stands behind it and can open the log
        // again.
        const TNoMoreFiles no_more_files;
        for (const TPeriod period : kPeriods) {
            const TOutcome expected = {TOutcome::in_out_error, 0,
                                       "Zu viele Dateien ge\xF6"
                                       "ffnet"};
            // Shows that the limit really keeps the log from being opened, so the check of cached
            // does not pass for some other reason.
            EXPECT_EQ(reference(period), expected);
            EXPECT_EQ(cached(period), expected);
        }
    }
    // The failure is not remembered.
    EXPECT_EQ(cached(TPeriod::total), seconds(1200));
}

#endif

#ifdef _WIN32
// Another program holds the log open and shares it with nobody (an editor, a backup): the log
// is there, but cannot be read.
TEST_F(PeriodTotalsTest, LogHeldByAnotherProgramFailsWithTheIOError) {
    // The same course as in the test for Linux, with another way to make the log unreadable: read
    // it once, change it, then ask while it is held.
    write_bytes(log, "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n");
    EXPECT_EQ(cached(TPeriod::total), seconds(600));
    write_bytes(log, "Fr.;02.03.2001;10:00:00;10:20:00;00:20:00;manuell\r\n");
    {
        // The hold ends with this block, before the last check.
        const TUnsharedFile held(log);
        for (const TPeriod period : kPeriods) {
            const TOutcome expected = {TOutcome::in_out_error, 0, "Zugriff verweigert: " + log};
            EXPECT_EQ(reference(period), expected);
            EXPECT_EQ(cached(period), expected);
        }
    }
    // The new content is read as soon as the log is free, so neither the error nor the 600 seconds
    // from before were kept.
    EXPECT_EQ(cached(TPeriod::total), seconds(1200));
}
#endif

#ifdef __linux__
// A line of some MB (a log glued to a binary file, /dev/zero copied in) holds no session: the
// totals pass over it as over a blank line and hold no more of it than a session's longest line.
TEST_F(PeriodTotalsTest, ALineOfSomeMegabytesIsPassedOverWithinAMemoryLimit) {
    // Two of these stand around the long line, so the expected 1200 seconds need the lines on both
    // sides of it.
    const std::string today_line = "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n";
    // The file is made before the memory limit applies, as the string for it is itself larger than
    // the limit. The last line starts like a session of today but has neither Dauer nor line end,
    // and must be passed over too.
    write_bytes(log, today_line + long_line(24 << 20) + "\r\n" + today_line + "Fr.;02.03.2001;" +
                         long_line(3 << 20));
    // 16 << 20 bytes are 16 MiB, less than the 24 MiB asked for the first long line, so a reading
    // that kept the whole line would not get through. The lambda reports by its text, where an
    // empty one means that all matched.
    const std::string error = run_within_memory(16 << 20, [&]() -> std::string {
        for (const TPeriod period : kPeriods) {
            if (cached(period) != seconds(1200) || reference(period) != seconds(1200)) {
                return "period " + std::to_string(static_cast<int>(period)) + ": " +
                       testing::PrintToString(cached(period));
            }
        }
        // The program's next Stop ends the long last line; its own line counts.
        log_files.write_log_entry(now(clock) - 1.0 / 24, now(clock), 1.0 / 24, "manuell");
        // The two short lines give 1200 seconds and the hour just written 3600, together 4800. The
        // new line can count only if it stands on a line of its own behind the long one.
        if (cached(TPeriod::today) != seconds(4800) || reference(TPeriod::total) != seconds(4800)) {
            return "after the append: " + testing::PrintToString(cached(TPeriod::today));
        }
        return {};
    });
    EXPECT_EQ(error, "");
}
#endif

// Reads that end right behind the given offset, as a pipe or a slow disk may give them.
class TReadsEndingAt final : public TFileAccess {
public:
    explicit TReadsEndingAt(int64_t end) : end_(end) {}
    // Shortens a read that starts before the offset and would go past it; others pass unchanged.
    // With an end at 100, a read of 4096 bytes at 0 gives 100 bytes and the next one, at 100, is
    // whole again. The caller must not take the short read for the end of the file.
    int64_t read_at(int fd, char* into, size_t size, int64_t offset) const override {
        if (offset < end_ && offset + static_cast<int64_t>(size) > end_) {
            size = static_cast<size_t>(end_ - offset);
        }
        return TFileAccess::read_at(fd, into, size, offset);
    }

private:
    int64_t end_;
};

// A line longer than any session is passed over, not kept, but counted: the lines after it keep
// their numbers, also where a read ends between its CR and its LF.
TEST(PeriodTotalsLineNumbers, ALineLongerThanAnySessionIsCountedAsOneLine) {
    const std::string first = "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n";
    // Ends in the CR alone; its LF begins the next piece of text. That way the sizes of the first
    // two strings add up to the offset between the two.
    const std::string long_line = "Fr.;02.03.2001;" + std::string(kMaxLine + 100, 'x') + "\r";
    const std::string bytes =
        first + long_line + "\nFr.;02.03.2001;10:00:00;10:10:00;kaputt;manuell\r\n";
    // The offset of the LF. A read that ends here has seen the CR but cannot know yet whether an
    // LF follows.
    const int64_t after_the_cr = static_cast<int64_t>(first.size() + long_line.size());
    const TFileAccess whole_reads;
    const TReadsEndingAt cut_at_the_cr(after_the_cr);
    // Runs the same bytes once with whole reads and once with the cut, so a failure in the second
    // round alone points to the split line end.
    for (const TFileAccess* files :
         {&whole_reads, static_cast<const TFileAccess*>(&cut_at_the_cr)}) {
        test::TLogSetup setup;
        setup.clock.set(2001, 3, 2, 12, 0, 0);
        write_bytes(setup.log_path(), bytes);
        // No record of own appends is given, since nothing is appended here. The lambda refers to
        // setup, which is declared first and therefore outlives totals.
        TPeriodTotals totals([&] { return setup.log_path(); }, setup.settings, setup.clock, nullptr,
                             files);
        // Number 3 proves the count: it would be 2 if the long line were left out, and 4 if its CR
        // and LF were taken for two line ends.
        EXPECT_EQ(outcome_of([&] { return totals.sum_total(); }),
                  bad_time(3, "Fr.;02.03.2001;10:00:00;10:10:00;kaputt;manuell", "kaputt"))
            << (files == &whole_reads ? "whole reads" : "a read ending at the CR");
    }
}

// --- What a call reads ---

struct TReadCount {
    // How many reads of each sort one refresh took, as the difference of two readings of the
    // running counters.
    int full = 0;
    int appended = 0;
};

// Each refresh comes a tick after the last change, as the main window's do, so that the counts
// are the same on any system, whatever its change times.
class PeriodTotalsReads : public PeriodTotalsTest {
protected:
    // The address of a static member is passed because the base class is built first, when a plain
    // member of this class would not exist yet.
    PeriodTotalsReads() : PeriodTotalsTest(&coarse_) {}

    // A log of a thousand lines over ten days, oldest first, read once.
    void SetUp() override {
        std::string bytes;
        // Counts down so that the oldest comes first. The sessions lie 0.01 day or 14.4 minutes
        // apart, from ten days ago to shortly before now, and each lasts 0.001 day or 86.4
        // seconds.
        for (int i = 1000; i > 0; --i) {
            const TDateTime start = now(clock) - 0.01 * i;
            bytes += log_line(make_log_entry(start, start + 0.001, 0.001, "manuell", settings));
            bytes += "\r\n";
        }
        write_bytes(log, bytes);
        // Takes the first full read out of the way; the tests count from here.
        refresh();
    }
    // One refresh of the main window; what it read, and that it matched a full read.
    TReadCount refresh() {
        // Must come before the sums. Within the tick the totals would not trust an unchanged stamp
        // and would read again, and the counts would depend on how fast the test runs.
        wait_a_tick();
        // A copy, so that the calls below cannot change it.
        const TPeriodTotals::TReadStats before = totals.read_stats();
        // Asks for all three periods, so the counts returned are for the three together: one full
        // read means that a single read served them all. The reads of the yardstick are not among
        // them.
        expect_same_as_full_read("refresh");
        const TPeriodTotals::TReadStats& after = totals.read_stats();
        // Kept in a member, as only some tests look at it.
        last_bytes = after.bytes_read - before.bytes_read;
        return {after.full_reads - before.full_reads, after.appended_reads - before.appended_reads};
    }
    // Mode r+b opens the file without emptying it, so as long as the bytes end inside the file its
    // size stays the same. ASSERT_NE leaves only this helper, not the test that called it.
    void overwrite(int64_t offset, const std::string& bytes) {
        std::FILE* f = std::fopen(log.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, static_cast<long>(offset), SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Writes past the program's own writer, so that to the totals this is an append by somebody
    // else.
    void append_raw(const std::string& bytes) {
        std::FILE* f = std::fopen(log.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Asked anew at each call, so an offset worked out from it fits the log as it is at that
    // moment.
    int64_t size() { return static_cast<int64_t>(std::filesystem::file_size(log)); }
    // Until the log's change times lie more than a tick of its file system behind.
    void wait_a_tick() {
        if (const auto changed = last_change(log)) {
            // Adds 25 ms to the last change. If that moment has already passed, the call returns
            // at once.
            std::this_thread::sleep_until(*changed + std::chrono::milliseconds(25));
        }
    }

    // Bytes read by the totals in the latest refresh; the next one overwrites it.
    uint64_t last_bytes = 0;

private:
    static const TCoarseChangeTimes coarse_;
};

const TCoarseChangeTimes PeriodTotalsReads::coarse_;

// SetUp has read the log already, so neither sort of read may happen, though all three periods are
// asked.
TEST_F(PeriodTotalsReads, UnchangedFileIsNotReadAgain) {
    const TReadCount reads = refresh();
    EXPECT_EQ(reads.full + reads.appended, 0);
}

TEST_F(PeriodTotalsReads, OwnAppendsAreReadAlone) {
    // One Stop of the program: its writer belongs to the same log_files whose record of own
    // appends totals was given. That record is what allows the tail to be read alone.
    const auto stop = [&] {
        log_files.write_log_entry(now(clock) - 0.001, now(clock), 0.001, "DF\xDC: Netz");
    };
    stop();
    TReadCount reads = refresh();
    EXPECT_EQ(reads.full, 0);
    EXPECT_EQ(reads.appended, 1);
    // One line behind a thousand others is far below an eighth of the file, while a reading from
    // the start would be far above it.
    EXPECT_LT(last_bytes, static_cast<uint64_t>(size() / 8));  // not the whole log again

    // Two Stops between refreshes: the second starts where the first ended.
    stop();
    // The two appends are then taken in by one read, not by one each.
    stop();
    reads = refresh();
    EXPECT_EQ(reads.full, 0);
    EXPECT_EQ(reads.appended, 1);

    // A line another writer left unended is read in full once; the program's next append ends
    // it and is read alone, the unended line with it.
    append_raw("Fr.;02.03.2001;10:00:00;10:10:00;00:1");
    // A foreign append is not in the record of own ones, hence the full read. It leaves a last
    // line without an end.
    EXPECT_EQ(refresh().full, 1);
    stop();
    reads = refresh();
    EXPECT_EQ(reads.full, 0);
    EXPECT_EQ(reads.appended, 1);
}

// A line that an append ends is read again with the append, under the number it has.
TEST_F(PeriodTotalsReads, AnAppendedReadKeepsTheLinesNumbers) {
    append_raw("  \r\nkaputt");  // lines 1001 and 1002, the last unended
    EXPECT_EQ(refresh().full, 1);
    // The line has a single field, so its Dauer is empty, and the empty text is what the message
    // quotes.
    const TOutcome failed = bad_time(1002, "kaputt", "");
    EXPECT_EQ(cached(TPeriod::total), failed);
    log_files.write_log_entry(now(clock) - 0.001, now(clock), 0.001, "manuell");
    const TReadCount reads = refresh();
    EXPECT_EQ(reads.full, 0);
    EXPECT_EQ(reads.appended, 1);
    // The number has to stay 1002 although only the tail was read: counting anew from where that
    // read began would give a small number, and counting the open line twice 1003.
    EXPECT_EQ(cached(TPeriod::total), failed);
}

TEST_F(PeriodTotalsReads, AnyOtherChangeIsReadInFull) {
    // A name for the trace and the action that makes the change.
    struct TChange {
        const char* name;
        std::function<void()> make;
    };
    // The changes are made one after another to the same log, each on top of what the last one
    // left. The later ones move the clock and the settings and leave the file alone.
    const std::vector<TChange> changes = {
        {"rewritten in place, same size", [&] { overwrite(20, "9"); }},
        {"rewritten in its middle, same size", [&] { overwrite(size() / 2, "7"); }},
        {"appended to by another writer",
         [&] { append_raw("Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n"); }},
        // An editor saving in place, then the program's own Stop: the append alone is no proof.
        {"rewritten in its middle, then the program's own append",
         [&] {
             // Same size and in the middle, so at the end of the file only the program's own line
             // is to be seen. The record of that append does not cover the byte changed before it.
             overwrite(size() / 2, "8");
             log_files.write_log_entry(now(clock) - 0.001, now(clock), 0.001, "manuell");
         }},
        {"ending in a Ctrl+Z, then the program's own append",
         [&] {
             append_raw("\x1A");
             // Takes the read for the foreign Ctrl+Z out of the count, so what is counted below
             // belongs to the program's append alone. That line lies behind the end mark, where
             // the text of the log is already over.
             refresh();
             log_files.write_log_entry(now(clock) - 0.001, now(clock), 0.001, "manuell");
         }},
        {"rewritten near its end and grown",
         [&] {
             // Twelve bytes from the end lies within the last line's text, before its CR LF. The
             // file then grows, so it looks like a plain append to one who compares sizes.
             overwrite(size() - 12, "1");
             append_raw("Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n");
         }},
        {"rewritten in its middle and grown",
         [&] {
             overwrite(size() / 2, "5");
             append_raw("Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n");
         }},
        {"truncated",
         [&] { std::filesystem::resize_file(log, static_cast<uintmax_t>(size() / 2)); }},
        {"replaced",
         [&] {
             const std::string other = dir.file("other.log");
             // The new file starts with the old content and has one line more, yet it is another
             // file. Growth and an equal beginning are not enough to read the tail alone.
             write_bytes(other, read_bytes(log) + "Fr.;02.03.2001;1:00:00;1:10:00;00:10:00;x\r\n");
             std::filesystem::rename(other, log);
         }},
        {"touched",
         [&] {
             // The content stays and the time goes back by an hour. A comparison that asks only
             // whether the file is newer would miss it.
             std::filesystem::last_write_time(
                 log, std::filesystem::last_write_time(log) - std::chrono::hours(1));
         }},
        {"another hour, same day", [&] { clock.time.hour = 13; }},
        {"another day", [&] { clock.time.day = 3; }},
        {"another year, same day", [&] { clock.time.year = 2002; }},
        {"other settings", [&] { settings.long_time_format = "H:mm:ss"; }},
    };
    for (const TChange& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        const TReadCount reads = refresh();
        // Only a change of the day, month or year can move a line into or out of a period; the
        // hour cannot, so the remembered sums still hold.
        if (std::string(change.name) == "another hour, same day") {
            EXPECT_EQ(reads.full, 0);  // neither today nor the month moved
        } else {
            // Exactly one, for all three periods: the first sum reads and the others use what it
            // found.
            EXPECT_EQ(reads.full, 1);
        }
        // None of these changes may pass for an append of the program's own, not even those that
        // contain one.
        EXPECT_EQ(reads.appended, 0);
    }
}

// Where change times are coarse, a change right after a read may leave the stamp as it was: the
// totals read in full until a read lies a tick behind the change, and then trust the stamp.
TEST(PeriodTotalsCoarseTimes, AChangeHiddenInTheTickIsReadAtOnceAndOnceTheTickHasPassed) {
    // Whole seconds since the epoch, the unit in which the stamp is pinned.
    const auto second_now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const int64_t changed = second_now();
    // Pinned to the second in which the test starts, so the log always seems to have been changed
    // just then.
    const TPinnedChangeTimes pinned(changed);
    test::TLogSetup setup;
    // The clock is not set, because only the total is asked and that does not depend on the date.
    TPeriodTotals totals([&] { return setup.log_path(); }, setup.settings, setup.clock,
                         &setup.log_files.own_appends(), &pinned);
    // Rounded to whole seconds, so that the sum of day fractions can be compared with an integer.
    const auto total = [&] { return std::lround(totals.sum_total() * 86400); };
    const auto full_reads = [&] { return totals.read_stats().full_reads; };
    write_bytes(setup.log_path(),
                "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n"
                "Fr.;02.03.2001;11:00:00;11:10:00;00:10:00;manuell\r\n");
    EXPECT_EQ(total(), 1200);
    // From two seconds after the pinned time on the stamp may be trusted, and the hidden change
    // below would not be seen. A slow machine is to be reported as such and not as a wrong sum.
    ASSERT_LT(second_now(), changed + 2) << "too slow to stay within the tick";

    // Same size, same pinned times: only reading shows it; right away, and again.
    write_bytes(setup.log_path(),
                "Fr.;02.03.2001;10:00:00;10:20:00;00:20:00;manuell\r\n"
                "Fr.;02.03.2001;11:00:00;11:10:00;00:10:00;manuell\r\n");
    // 1200 + 600 seconds. The file has the same length and times as before, so the sum of 1200 can
    // only have been replaced by reading again.
    EXPECT_EQ(total(), 1800);
    write_bytes(setup.log_path(),
                "Fr.;02.03.2001;10:00:00;10:30:00;00:30:00;manuell\r\n"
                "Fr.;02.03.2001;11:00:00;11:10:00;00:10:00;manuell\r\n");
    EXPECT_EQ(total(), 2400);
    ASSERT_LT(second_now(), changed + 2) << "too slow to stay within the tick";

    // A change after the last read within the tick shows once the tick has passed; from then on
    // the unchanged stamp is trusted.
    write_bytes(setup.log_path(),
                "Fr.;02.03.2001;10:00:00;10:40:00;00:40:00;manuell\r\n"
                "Fr.;02.03.2001;11:00:00;11:10:00;00:10:00;manuell\r\n");
    // Waits until two seconds and 10 ms after the pinned time, so that the next read lies behind
    // the tick.
    std::this_thread::sleep_until(std::chrono::system_clock::time_point(
        std::chrono::seconds(changed + 2) + std::chrono::milliseconds(10)));
    // 2400 + 600 seconds: the last change came within the tick and no read has seen it so far.
    // This one does, and as it happens late enough it is also the one that may be relied on.
    EXPECT_EQ(total(), 3000);
    const int reads = full_reads();
    EXPECT_EQ(total(), 3000);
    // The second call got the same sum without another full read, so the stamp is now trusted.
    EXPECT_EQ(full_reads(), reads);
}

// Reads that fail once some bytes have come: the lines before the failure still decide first.
class TFailingReads final : public TFileAccess {
public:
    // Gives the first 120 bytes in the normal way, cutting a read that would go further, and fails
    // from there on. The caller thus first gets good data and meets the error with the next read.
    int64_t read_at(int fd, char* into, size_t size, int64_t offset) const override {
        if (offset >= kBytesBeforeFailure) {
            // Set as the system would leave it after a failed read, since -1 alone does not say
            // why.
            errno = EIO;
            return -1;
        }
        return TFileAccess::read_at(fd, into, std::min<size_t>(size, kBytesBeforeFailure - offset),
                                    offset);
    }
    // The two lines of the test that must be read are 51 and 49 bytes long, 100 together. The
    // failure then comes 20 bytes into the third line.
    static constexpr int64_t kBytesBeforeFailure = 120;
};

// Shows the order of errors: a line read before the failure is judged first, and the failed read
// counts only for a period that found nothing wrong until then.
TEST(PeriodTotalsReadFailure, ALineThatFailsBeforeTheReadFailedIsReportedFirst) {
    const TFailingReads failing;
    test::TLogSetup setup;
    setup.clock.set(2001, 3, 2, 12, 0, 0);
    TPeriodTotals totals([&] { return setup.log_path(); }, setup.settings, setup.clock, nullptr,
                         &failing);
    std::string bytes =
        "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n"  // today, read
        "Do.;01.03.2001;10:00:00;10:10:00;kaputt;manuell\r\n";   // bad Dauer, read
    // Keeps the figures in step: were the two lines longer than what can be read, the bad Dauer
    // would never be seen.
    ASSERT_LT(bytes.size(), static_cast<size_t>(TFailingReads::kBytesBeforeFailure));
    for (int i = 0; i < 20; ++i) {  // lines the read never reaches
        bytes += "Fr.;02.03.2001;10:00:00;10:10:00;00:10:00;manuell\r\n";
    }
    write_bytes(setup.log_path(), bytes);
    // Catches by the common base class, so the same helper serves for a bad line and for a failed
    // read. A sum that gives a value yields a text that matches none of the expected messages.
    const auto message = [](auto&& sum) -> std::string {
        try {
            sum();
        } catch (const Exception& e) {
            return e.message();
        }
        return "no error";
    };
    const std::string bad_dauer =
        "Zeile 2 \x84"
        "Do.;01.03.2001;10:00:00;10:10:00;kaputt;manuell\x93: 'kaputt' ist keine "
        "g\xFCltige Zeit";
    EXPECT_EQ(message([&] { return totals.sum_month(); }), bad_dauer);
    EXPECT_EQ(message([&] { return totals.sum_total(); }), bad_dauer);
    // Today's lines so far read fine: the read's own failure is what today gets.
    EXPECT_EQ(message([&] { return totals.sum_today(); }), "I/O-Fehler 31");
}

// --- The cached totals against a full read, over long runs of changes ---

// Once with the change times this system gives, once as if each change may hide within a tick.
class PeriodTotalsAgainstFullRead
    : public PeriodTotalsTest,
      public ::testing::WithParamInterface<std::tuple<unsigned, bool>> {
protected:
    // The second parameter chooses the file access. The pointer goes to a static member, as the
    // base class is built before the members of this one.
    PeriodTotalsAgainstFullRead()
        : PeriodTotalsTest(std::get<1>(GetParam()) ? &coarse_ : nullptr) {}

    // A log of some hundred lines to begin with, so that edits fall far from both ends.
    void SetUp() override { write_bytes(log, some_log(300 + pick(300))); }

    static const TCoarseChangeTimes coarse_;

    // Seeded with the first parameter, so that a failing run can be repeated. The numbers drawn
    // through the distribution may differ from one standard library to another.
    std::mt19937 random{std::get<0>(GetParam())};

    // A number from 0 to n - 1. n must be at least 1, so callers that take it from a size have to
    // rule out 0 or add 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool chance(int percent) { return pick(100) < percent; }

    // A session start: today, earlier this month, this month of another year, or any day.
    TDateTime session_start() {
        const TDateTime day = today(clock);
        const double time = pick(86400) / 86400.0;
        switch (pick(4)) {
            case 0: return day + time;
            // Goes back at most to the first of the month: on the 2nd, pick gives 0 or 1 day.
            case 1: return day - pick(static_cast<int>(clock.time.day)) + time;
            case 2: {
                TDateTime other = 0;
                // The first of this month one to three years ago. Adding 0 to 27 days then stays
                // within the month, even in February.
                if (try_encode_date(clock.time.year - 1 - pick(3), clock.time.month, 1, other)) {
                    return other + pick(28) + time;
                }
                return day;
            }
            default: return day - pick(1200) + time;
        }
    }
    TDateTime session_length() {
        // One in ten lasts from 24 to just under 48 hours, which the common shape of a Dauer still
        // holds; the others stay below four hours.
        return chance(10) ? 1 + pick(86400) / 86400.0 : pick(4 * 3600) / 86400.0;
    }
    std::string some_line() {
        const TDateTime start = session_start();
        const TDateTime elapsed = session_length();
        // Uses the settings of the moment, so after a change of settings the log holds lines of
        // several forms.
        return log_line(make_log_entry(start, start + elapsed, elapsed,
                                       chance(50) ? "manuell" : "DF\xDC: a;b", settings));
    }
    std::string some_bytes() {
        // Fragments that fall where lines and fields are told apart: line ends, an end mark,
        // separators, half a line, and whole lines with a bad or absent field. Written one after
        // another they can also join into something new.
        static const char* const kPieces[] = {
            "\r\n",
            "\r",
            "\n",
            "\x1A",
            ";",
            "Fr.;02.03.2001;10:00:00;10:10:00;",
            "xx;manuell\r\n",
            "Mo.;31.02.2001;10:00:00;10:10:00;00:10:00;manuell\r\n",
            "Mo.;01.03.2001;10:00:00;10:10:00;00:10:00\r\n",
            "   \r\n",
            "0",
            ":",
            "."};
        switch (pick(3)) {
            case 0: {  // a line written in pieces
                const std::string line = some_line() + "\r\n";
                // From nothing up to all but the last character. The longest cut ends between the
                // CR and the LF.
                return line.substr(0, static_cast<size_t>(pick(static_cast<int>(line.size()))));
            }
            // One in five has no line end, so that whatever is appended next meets an open line.
            case 1: return some_line() + (chance(80) ? "\r\n" : "");
            default: return kPieces[pick(static_cast<int>(std::size(kPieces)))];
        }
    }
    // May be asked for 0 lines and then gives an empty log.
    std::string some_log(int lines) {
        std::string bytes;
        for (int i = lines; i > 0; --i) {
            bytes += some_line() + "\r\n";
        }
        return bytes;
    }

    // Makes one change out of twelve equally likely draws; writing by the program and foreign
    // appends have two of them each. Where the log is absent or empty some changes cannot be made,
    // and the function returns with what left empty. The comparison that follows is made all the
    // same.
    void change_something(std::string& what) {
        const bool exists = std::filesystem::exists(log);
        const int64_t size = exists ? static_cast<int64_t>(std::filesystem::file_size(log)) : 0;
        switch (pick(12)) {
            case 0:
            case 1: {
                what = "written by the program";
                const TDateTime start = session_start();
                const TDateTime elapsed = session_length();
                // Goes through the program's writer and is therefore known as its own append.
                log_files.write_log_entry(start, start + elapsed, elapsed, "manuell");
                break;
            }
            case 2:
            case 3: {
                what = "appended to";
                const std::string bytes = some_bytes();
                // Mode ab creates the log if an earlier step deleted it.
                std::FILE* f = std::fopen(log.c_str(), "ab");
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
                break;
            }
            case 4: {
                // Nothing to overwrite, and pick must not be called with 0.
                if (size == 0) {
                    return;
                }
                what = "rewritten in place";
                std::string bytes = read_bytes(log);
                const auto at = static_cast<size_t>(pick(static_cast<int>(size)));
                const std::string replacement = some_bytes();
                // Near the end the replacement may be longer than the rest. With 100 bytes, 20 new
                // ones at 95 replace 5 and make 115, which the next line cuts back to 100, so the
                // size does not betray the change.
                bytes.replace(at, std::min(replacement.size(), bytes.size() - at), replacement);
                bytes.resize(static_cast<size_t>(size));
                // Writes into the existing file without emptying it first, so it stays the same
                // file with the same size.
                std::FILE* f = std::fopen(log.c_str(), "r+b");
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
                break;
            }
            case 5:
                if (!exists) {
                    return;
                }
                what = "truncated";
                // The new length may be anything from 0 to the present size, so the log may be
                // emptied or keep its length.
                std::filesystem::resize_file(
                    log, static_cast<uintmax_t>(pick(static_cast<int>(size) + 1)));
                break;
            case 6: {
                what = "replaced";
                const std::string other = dir.file("other.log");
                // Half of the time a very short log, possibly an empty one, so that the sizes jump
                // in both directions.
                write_bytes(other, some_log(chance(50) ? pick(8) : pick(400)));
                std::filesystem::rename(other, log);
                break;
            }
            case 7:
                what = "deleted";
                // Does nothing if there is no log.
                std::filesystem::remove(log);
                break;
            case 8: {
                what = "clock moved";
                TDateTime moment = now(clock);
                switch (pick(5)) {
                    case 0: moment += pick(600) / 86400.0; break;
                    case 1: moment += 1; break;
                    case 2: moment += 31; break;
                    case 3: moment -= 1; break;
                    // One second before midnight on 31 December, so that even a small move of the
                    // clock afterwards changes day, month and year at once.
                    default: {  // to the last second of the year
                        TDateTime new_year = 0;
                        try_encode_date(clock.time.year + 1, 1, 1, new_year);
                        moment = new_year - 1.0 / 86400;
                    }
                }
                // The fake clock is set by parts, so the moment is taken apart again.
                const TDateParts d = decode_date(moment);
                const TTimeParts t = decode_time(moment);
                clock.set(d.year, d.month, d.day, t.hour, t.minute, t.second);
                break;
            }
            case 9: {
                what = "settings changed";
                static const TRegionalSettings kSettings[] = {
                    default_regional_settings(),
                    {"M/d/yyyy", '/', "h:mm:ss tt", ':', "AM", "PM"},
                    {"yyyy-MM-dd", '-', "HH:mm:ss", ':', "", ""},
                    {"d.M.yy", '.', "H:mm:ss", ':', "", ""},
                };
                // May draw the settings already in use, and then nothing really changes.
                settings = kSettings[pick(static_cast<int>(std::size(kSettings)))];
                break;
            }
            case 10:
                if (!exists) {
                    return;
                }
                what = "touched";
                // One second back, none, or one forward; the content stays.
                std::filesystem::last_write_time(
                    log, std::filesystem::last_write_time(log) + std::chrono::seconds(pick(3) - 1));
                break;
            // Asking again after no change at all must give the same answers.
            default: what = "left alone"; break;
        }
    }
};

const TCoarseChangeTimes PeriodTotalsAgainstFullRead::coarse_;

// After each step the totals must agree with a full read. One object lives through the whole run,
// so a wrong piece of memory shows even if it comes to light many steps later.
TEST_P(PeriodTotalsAgainstFullRead, AfterEveryChange) {
    std::string history;
    int64_t largest = 0;
    // Stops at the first failure, because the later steps would mostly repeat it.
    for (int step = 0; step < 400 && !HasFailure(); ++step) {
        std::string what;
        change_something(what);
        // The message of a failure carries all steps up to it, which is what one needs to follow
        // how the totals came to their state.
        history += std::to_string(step) + " " + what + "; ";
        if (std::filesystem::exists(log)) {
            largest = std::max(largest, static_cast<int64_t>(std::filesystem::file_size(log)));
        }
        // Mostly the three periods in a row. Asking for one alone leaves the others behind, so
        // that their next call has to cope with several changes at once.
        if (chance(80)) {
            expect_same_as_full_read(history);
        } else {  // a caller that asks for one total only
            const TPeriod period = kPeriods[pick(3)];
            EXPECT_EQ(cached(period), reference(period)) << history;
        }
    }
    // Edits must have fallen far inside the file, not only near its ends.
    EXPECT_GT(largest, 12 * 1024);
}

// The range ends before 13, so seeds 1 to 12 run, each with both sorts of change times: 24 runs.
INSTANTIATE_TEST_SUITE_P(Seeds, PeriodTotalsAgainstFullRead,
                         ::testing::Combine(::testing::Range(1u, 13u), ::testing::Bool()));

}  // namespace
}  // namespace tvl::test
