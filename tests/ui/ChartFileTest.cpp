// SPDX-License-Identifier: GPL-3.0-or-later
// "tvl report --chart": the real program, run as a script runs it, with nothing of the
// environment (env -i) and so without a display; German asked for, as the texts checked are.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QChart>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QValueAxis>
#include <QXmlStreamReader>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Eventually.h"
#include "MountNamespace.h"
#include "TempDir.h"
#include "Users.h"
#include "chart/ChartDrawing.h"
#include "log/FileSystem.h"
#include "log/LogEintrag.h"
#include "report/Chart.h"

namespace tvl {
namespace {

struct TRun {
    int exit_code = -1;
    std::string err;
};

// shell: commands run before the program, in its shell ("ulimit -v ...;").
TRun run_tvl_bare(const test::TTempDir& dir, const std::vector<std::string>& arguments,
                  const std::string& environment = {}, const std::string& shell = {}) {
    std::string command = "cd '" + dir.path() + "' && " + shell +
                          " exec /usr/bin/env -i LC_ALL=C.UTF-8 LANGUAGE=de " + environment +
                          " '" TVL_PROGRAM "'";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    command += " 2>'" + dir.file("err") + "'";
    TRun run;
    run.exit_code = test::run_program({"/bin/sh", "-c", command}, {});
    run.err = test::read_bytes(dir.file("err"));
    return run;
}

TDateTime at(int year, int month, int day) {
    TDateTime date = 0;
    try_encode_date(year, month, day, date);
    return date + 10.0 / 24;
}

std::string line(TDateTime start, int seconds, const std::string& comment) {
    const TDateTime elapsed = seconds / 86400.0;
    return log_line(make_log_entry(start, start + elapsed, elapsed, comment,
                                   default_regional_settings())) +
           "\r\n";
}

// Two connections over three months, the middle one without a session.
class ChartFileTest : public testing::Test {
protected:
    void SetUp() override {
        test::write_bytes(log, line(at(2026, 12, 1), 3600, "A") + line(at(2026, 12, 2), 9000, "B") +
                                   line(at(2027, 2, 1), 36001, "A") +
                                   line(at(2027, 2, 3), 1800, "B"));
    }
    report::TChartData data() const {
        return report::make_chart_data(report::make_report(log, report::TGrouping::month, {},
                                                           default_regional_settings(),
                                                           at(2027, 12, 31), {}, true));
    }

    test::TTempDir dir;
    std::string log = dir.file("sessions.log");
    // Hours of each connection in each month, as the log above has them.
    std::map<std::string, std::vector<double>> expected{
        {"A", {1.0, 0.0, 10.0 + 1.0 / 3600}},
        {"B", {2.5, 0.0, 0.5}},
    };
};

struct TRect {
    double x, y, width, height;
};

// What an SVG chart shows: the filled rectangles by colour, the horizontal lines, the numbers.
struct TSvgChart {
    std::map<QRgb, std::vector<TRect>> rects;
    struct TLine {
        double y, left, width;
    };
    std::vector<TLine> lines;  // the horizontal ones
    std::vector<double> numbers;
    std::vector<std::string> words;  // the texts that are not numbers
};

// The generator writes every drawing in a <g> that carries its fill and its translation.
TSvgChart read_svg(const std::string& path) {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    struct TGroupState {
        QString fill;
        double dx = 0;
        double dy = 0;
    };
    std::vector<TGroupState> groups{{}};
    TSvgChart chart;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto attributes = xml.attributes();
            const QString name = xml.name().toString();
            if (name == QLatin1String("g")) {
                TGroupState state = groups.back();
                if (attributes.hasAttribute(QStringLiteral("fill"))) {
                    state.fill = attributes.value(QStringLiteral("fill")).toString();
                }
                const QString transform = attributes.value(QStringLiteral("transform")).toString();
                if (transform.startsWith(QLatin1String("matrix("))) {
                    const QStringList m = transform.mid(7).chopped(1).split(QLatin1Char(','));
                    EXPECT_EQ(m.size(), 6);
                    state.dx = m.value(4).toDouble();
                    state.dy = m.value(5).toDouble();
                }
                groups.push_back(state);
            } else if (name == QLatin1String("rect")) {
                const TGroupState& g = groups.back();
                chart.rects[QColor(g.fill).rgb()].push_back(
                    {attributes.value(QStringLiteral("x")).toDouble() + g.dx,
                     attributes.value(QStringLiteral("y")).toDouble() + g.dy,
                     attributes.value(QStringLiteral("width")).toDouble(),
                     attributes.value(QStringLiteral("height")).toDouble()});
            } else if (name == QLatin1String("polyline")) {
                const QStringList points = attributes.value(QStringLiteral("points"))
                                               .toString()
                                               .split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (points.size() == 2) {
                    const QStringList a = points[0].split(QLatin1Char(','));
                    const QStringList b = points[1].split(QLatin1Char(','));
                    if (a.value(1) == b.value(1)) {
                        const double x1 = a.value(0).toDouble() + groups.back().dx;
                        const double x2 = b.value(0).toDouble() + groups.back().dx;
                        chart.lines.push_back({a.value(1).toDouble() + groups.back().dy,
                                               std::min(x1, x2), std::abs(x2 - x1)});
                    }
                }
            } else if (name == QLatin1String("text")) {
                bool number = false;
                const QString text = xml.readElementText().trimmed();
                const double value = text.toDouble(&number);
                if (number) {
                    chart.numbers.push_back(value);
                } else {
                    chart.words.push_back(text.toStdString());
                }
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("g")) {
            groups.pop_back();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return chart;
}

struct TSvgCase {
    std::vector<std::string> options;
    size_t bars;
    size_t log_first_bar;           // where the log's three months stand
    std::vector<std::string> keys;  // the keys below the bars, left to right
};

// Each month's segments, told apart by their series' colour, are as high as their hours
// against the axis, to a pixel, and stand on the axis's zero in the series' order; also when
// only some of the bars have their key below them.
TEST_F(ChartFileTest, SvgSegmentsAreTheirHoursAgainstTheAxis) {
    const TSvgCase cases[] = {
        {{}, 3, 0, {"2026-12", "2027-01", "2027-02"}},
        // Five years of months: only each January has its key.
        {{"--from", "2023-01-01", "--to", "2027-12-31"},
         60,
         47,
         {"2023-01", "2024-01", "2025-01", "2026-01", "2027-01"}},
        // The first month when the first January is far from it.
        {{"--from", "2022-08-01", "--to", "2027-12-31"},
         65,
         52,
         {"2022-08", "2023-01", "2024-01", "2025-01", "2026-01", "2027-01"}},
    };
    for (const TSvgCase& c : cases) {
        SCOPED_TRACE(c.bars);
        std::vector<std::string> arguments{"report", "--by",    "month",    "--log",
                                           log,      "--chart", "month.svg"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const TRun run = run_tvl_bare(dir, arguments);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const TSvgChart svg = read_svg(dir.file("month.svg"));
        std::vector<std::string> keys;
        for (const std::string& word : svg.words) {
            if (word.size() == 7 && word[4] == '-') {
                keys.push_back(word);
            }
        }
        EXPECT_EQ(keys, c.keys);

        // The grid lines span the plot: the lowest is 0 hours, the highest the top label's value.
        ASSERT_FALSE(svg.lines.empty());
        ASSERT_FALSE(svg.numbers.empty());
        const TSvgChart::TLine widest =
            *std::max_element(svg.lines.begin(), svg.lines.end(),
                              [](const auto& a, const auto& b) { return a.width < b.width; });
        double zero_y = widest.y;
        double top_y = widest.y;
        for (const TSvgChart::TLine& grid : svg.lines) {
            if (std::abs(grid.width - widest.width) < 0.5 &&
                std::abs(grid.left - widest.left) < 0.5) {
                zero_y = std::max(zero_y, grid.y);
                top_y = std::min(top_y, grid.y);
            }
        }
        const double top_hours = *std::max_element(svg.numbers.begin(), svg.numbers.end());
        ASSERT_GE(top_hours, 10.0) << "the axis reaches the tallest bar";
        const double pixels_per_hour = (zero_y - top_y) / top_hours;

        const report::TChartData chart = data();
        ASSERT_EQ(chart.bars, (std::vector<std::string>{"2026-12", "2027-01", "2027-02"}));
        ASSERT_EQ(chart.series.size(), 2u);
        const double bar_room = widest.width / static_cast<double>(c.bars);
        for (size_t s = 0; s < chart.series.size(); ++s) {
            const QRgb colour = series_colour(chart, s).rgb();
            ASSERT_TRUE(svg.rects.count(colour)) << chart.series[s].name;
            std::vector<double> heights(c.bars, 0.0);
            std::vector<double> bottoms(c.bars, zero_y);
            int legend_markers = 0;
            for (const TRect& r : svg.rects.at(colour)) {
                if (r.y > zero_y + 1) {
                    ++legend_markers;  // below the plot: the legend's
                    continue;
                }
                // Each bar in the middle of its month's room along the axis.
                const auto bar = static_cast<size_t>((r.x + r.width / 2 - widest.left) / bar_room);
                ASSERT_LT(bar, c.bars);
                heights[bar] += r.height;
                bottoms[bar] = r.y + r.height;
            }
            const std::vector<double>& hours = expected.at(chart.series[s].name);
            for (size_t bar = 0; bar < c.bars; ++bar) {
                const size_t in_log = bar - c.log_first_bar;
                const double expected_hours =
                    bar >= c.log_first_bar && in_log < hours.size() ? hours[in_log] : 0.0;
                EXPECT_NEAR(heights[bar], expected_hours * pixels_per_hour, 1.0)
                    << chart.series[s].name << " bar " << bar;
            }
            EXPECT_EQ(legend_markers, 1) << chart.series[s].name;
            if (s == 0) {
                // The connection with the most time stands on the axis.
                EXPECT_NEAR(bottoms[c.log_first_bar], zero_y, 1.0);
                EXPECT_NEAR(bottoms[c.log_first_bar + 2], zero_y, 1.0);
            }
        }
        EXPECT_EQ(chart.series[0].name, "A");
    }
}

struct TKeysCase {
    std::vector<std::string> options;
    std::vector<std::string> keys;
};

// Beyond two dozen bars only those that begin a week, a month or a year have their key: the
// finest of these that leaves a dozen keys at most, and the first bar when it is far from them.
TEST_F(ChartFileTest, ManyBarsHaveKeysWhereTheirPeriodsBegin) {
    const TKeysCase cases[] = {
        // 24 days: every one.
        {{"--by", "day", "--from", "2026-11-30", "--to", "2026-12-23"}, {}},
        // Six weeks of days: the Mondays.
        {{"--by", "day", "--from", "2026-11-30", "--to", "2027-01-10"},
         {"2026-11-30", "2026-12-07", "2026-12-14", "2026-12-21", "2026-12-28", "2027-01-04"}},
        // Five months of days: the first of each month.
        {{"--by", "day", "--from", "2026-10-01", "--to", "2027-02-28"},
         {"2026-10-01", "2026-11-01", "2026-12-01", "2027-01-01", "2027-02-01"}},
        // Two years of weeks: the first week of each year, by its Thursday.
        {{"--by", "week", "--from", "2025-03-03", "--to", "2027-02-28"},
         {"2025-W10", "2026-W01", "2027-W01"}},
    };
    for (const TKeysCase& c : cases) {
        std::vector<std::string> arguments{"report", "--log", log, "--chart", "keys.svg"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const TRun run = run_tvl_bare(dir, arguments);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        std::vector<std::string> keys;
        for (const std::string& word : read_svg(dir.file("keys.svg")).words) {
            if (word.size() >= 7 && word[4] == '-' && word.find(' ') == std::string::npos) {
                keys.push_back(word);
            }
        }
        std::vector<std::string> expected_keys = c.keys;
        if (expected_keys.empty()) {
            expected_keys.push_back("2026-11-30");
            for (int day = 1; day <= 23; ++day) {
                expected_keys.push_back((day < 10 ? "2026-12-0" : "2026-12-") +
                                        std::to_string(day));
            }
        }
        EXPECT_EQ(keys, expected_keys) << c.options[1] << " " << c.options[3];
    }
}

// By cycle, the bars are the billing cycles from the settings file's day, and beyond two dozen
// of them only those that begin a quarter have their key, as months do.
TEST_F(ChartFileTest, ByCycleTheBarsAreTheCyclesOfTheSettingsFilesDay) {
    std::filesystem::create_directories(dir.file("config/tarvelo"));
    test::write_bytes(dir.file("config/tarvelo/tarvelo.conf"), "[budget]\ncycle_start=15\n");
    const std::string environment = "'XDG_CONFIG_HOME=" + dir.file("config") + "'";
    const auto keys_of = [&](const std::string& svg) {
        std::vector<std::string> keys;
        for (const std::string& word : read_svg(dir.file(svg)).words) {
            if (word.size() >= 7 && word[4] == '-' && word.find(' ') == std::string::npos) {
                keys.push_back(word);
            }
        }
        return keys;
    };
    const TRun run = run_tvl_bare(
        dir, {"report", "--by", "cycle", "--log", log, "--chart", "c.svg"}, environment);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(keys_of("c.svg"),
              (std::vector<std::string>{"2026-11-15..2026-12-14", "2026-12-15..2027-01-14",
                                        "2027-01-15..2027-02-14"}));
    EXPECT_NE(
        test::read_bytes(dir.file("c.svg"))
            .find("<title>Online-Zeit nach Abrechnungszyklus, 2026-11-15 bis 2027-02-14</title>"),
        std::string::npos);

    const TRun many = run_tvl_bare(dir,
                                   {"report", "--by", "cycle", "--log", log, "--from", "2024-01-20",
                                    "--to", "2027-02-14", "--chart", "many.svg"},
                                   environment);
    ASSERT_EQ(many.exit_code, 0) << many.err;
    // 38 cycles: the first, then each that begins in January, April, July or October.
    const std::vector<std::string> quarters = {
        "2024-01-15..2024-02-14", "2024-04-15..2024-05-14", "2024-07-15..2024-08-14",
        "2024-10-15..2024-11-14", "2025-01-15..2025-02-14", "2025-04-15..2025-05-14",
        "2025-07-15..2025-08-14", "2025-10-15..2025-11-14", "2026-01-15..2026-02-14",
        "2026-04-15..2026-05-14", "2026-07-15..2026-08-14", "2026-10-15..2026-11-14",
        "2027-01-15..2027-02-14"};
    EXPECT_EQ(keys_of("many.svg"), quarters);
}

// --from and --to give the bars from the one to the other, the empty ones at both ends too.
TEST_F(ChartFileTest, TheDaysAskedForAreTheBars) {
    const TRun run = run_tvl_bare(dir, {"report", "--by", "month", "--log", log, "--from",
                                        "2026-11-15", "--to", "2027-03-01", "--chart", "m.svg"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(test::read_bytes(dir.file("m.svg"))
                  .find("<title>Online-Zeit nach Monat, 2026-11 bis 2027-03</title>"),
              std::string::npos);
}

// The last day there is ends the chart's periods. Within a memory limit: a run of periods that
// went on past it would fill the memory before any timeout.
TEST_F(ChartFileTest, ALogOfTheLastDayThereIsGivesItsChartWithinAMemoryLimit) {
    test::write_bytes(dir.file("last.log"), "Fr.;31.12.9999;23:00:00;23:59:59;00:59:59;x\r\n");
    const TRun run = run_tvl_bare(
        dir, {"report", "--log", dir.file("last.log"), "--by", "month", "--chart", "last.svg"}, {},
        "ulimit -v 4000000;");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(test::read_bytes(dir.file("last.svg"))
                  .find("<title>Online-Zeit nach Monat, 9999-12</title>"),
              std::string::npos);
}

struct TAxisCase {
    int64_t tallest;  // seconds
    double top;       // hours
};

// The hours axis goes from 0 to the round number at or above the tallest bar: a bar of exactly
// 10 hours reaches the top of a 0..10 axis, a second more needs 0..20.
TEST(ChartAxis, TheTopIsTheRoundNumberAtOrAboveTheTallestBar) {
    const TAxisCase cases[] = {{36000, 10}, {36001, 20}, {9000, 2.5}, {10800, 5}, {7200, 2},
                               {1800, 0.5}, {360, 0.1},  {0, 1},      {3600, 1},  {360000, 100}};
    for (const TAxisCase& c : cases) {
        report::TChartData data;
        data.grouping = report::TGrouping::month;
        data.bars = {"2026-11", "2026-12"};
        data.series = {{"x", {c.tallest / 2, c.tallest}, {1, 1}}};
        data.bar_seconds = {c.tallest / 2, c.tallest};
        data.bar_sessions = {1, 1};
        const std::unique_ptr<QChart> chart = make_chart(data, "t");
        const QList<QAbstractAxis*> axes = chart->axes(Qt::Vertical);
        ASSERT_EQ(axes.size(), 1);
        const auto* hours = qobject_cast<QValueAxis*>(axes.front());
        ASSERT_NE(hours, nullptr);
        EXPECT_EQ(hours->min(), 0) << c.tallest;
        EXPECT_DOUBLE_EQ(hours->max(), c.top) << c.tallest;
    }
}

// The folder's names but "." and "..", sorted.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool is_svg(const std::string& bytes) {
    return bytes.find("<svg") != std::string::npos && bytes.ends_with("</svg>\n");
}

struct TUmaskCase {
    const char* umask;
    mode_t mode;
};

// The chart takes the place of the picture it replaces as a new file, with the mode the user's
// umask gives what he makes: another name of the old picture keeps the old picture, and nothing
// else is left in the folder.
TEST_F(ChartFileTest, TheChartIsANewFileRenamedOverTheOldPicture) {
    const TUmaskCase cases[] = {{"022", 0644}, {"077", 0600}, {"002", 0664}};
    std::filesystem::create_directory(dir.file("pictures"));
    const std::string picture = dir.file("pictures/r.svg");
    const std::string other_name = dir.file("pictures/old.svg");
    for (const TUmaskCase& c : cases) {
        std::filesystem::remove(picture);
        std::filesystem::remove(other_name);
        test::write_bytes(picture, "old picture");
        ::chmod(picture.c_str(), 0600);
        std::filesystem::create_hard_link(picture, other_name);
        const TRun run = run_tvl_bare(dir, {"report", "--log", log, "--chart", picture}, {},
                                      std::string("umask ") + c.umask + ";");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(is_svg(test::read_bytes(picture)));
        EXPECT_EQ(test::read_bytes(other_name), "old picture");
        struct stat info {};
        ASSERT_EQ(::stat(picture.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode) << "umask " << c.umask;
        EXPECT_EQ(names_in(dir.file("pictures")), (std::vector<std::string>{"old.svg", "r.svg"}));
    }
}

struct TRefusedCase {
    const char* what;
    std::function<bool(const std::string& path)> make;  // false: cannot be made here
    std::string message;
};

// Only a picture of the user's own is replaced: a link (which could lead to any of his files,
// planted by another user in a shared folder), a folder, a device, a pipe or another user's file
// is refused, each with its own line, and stays as it was.
TEST_F(ChartFileTest, WhatIsNoPictureOfTheUsersOwnIsRefused) {
    const std::string notes = dir.file("notes.txt");
    test::write_bytes(notes, "the user's notes");
    const TRefusedCase cases[] = {
        {"link",
         [&](const std::string& path) { return ::symlink(notes.c_str(), path.c_str()) == 0; },
         "Ein symbolischer Verweis; Tarvelo schreibt kein Diagramm hindurch"},
        {"dangling link",
         [&](const std::string& path) {
             return ::symlink(dir.file("shared/none.txt").c_str(), path.c_str()) == 0;
         },
         "Ein symbolischer Verweis; Tarvelo schreibt kein Diagramm hindurch"},
        {"folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; },
         "Ein Ordner, kein Bild"},
        {"device",
         [](const std::string& path) {
             return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         "Ein Ger\xC3\xA4t, kein Bild"},
        {"pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0666) == 0; },
         "Keine gew\xC3\xB6hnliche Datei, kein Bild"},
        {"another user's file",
         [](const std::string& path) {
             test::write_bytes(path, "his picture");
             return ::geteuid() == 0 &&
                    ::chown(path.c_str(), test::attacker().uid, test::attacker().gid) == 0;
         },
         "Die Datei geh\xC3\xB6rt einem anderen Benutzer; Tarvelo ersetzt sie nicht"},
    };
    std::string not_made;
    for (const TRefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.file("shared"));
        std::filesystem::create_directory(dir.file("shared"));
        ::chmod(dir.file("shared").c_str(), 01777);
        const std::string target = dir.file("shared/r.svg");
        if (!c.make(target)) {
            not_made += std::string(" ") + c.what + ";";
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(target.c_str(), &before), 0);
        for (const char* form : {"svg", "png"}) {
            const std::string path = dir.file(std::string("shared/r.") + form);
            if (path != target) {
                std::filesystem::rename(target, path);
            }
            const TRun run = run_tvl_bare(dir, {"report", "--log", log, "--chart", path});
            EXPECT_EQ(run.exit_code, 1) << form;
            EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
                      "tvl: " + path + ": " + c.message + "\n")
                << form;
            struct stat after {};
            ASSERT_EQ(::lstat(path.c_str(), &after), 0) << form;
            EXPECT_EQ(after.st_ino, before.st_ino) << form;
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << form;
            EXPECT_EQ(names_in(dir.file("shared")).size(), 1u) << form;
        }
    }
    EXPECT_EQ(test::read_bytes(notes), "the user's notes");
    if (!not_made.empty()) {
        GTEST_SKIP() << "not made without root:" << not_made;
    }
}

struct TFailedWriteCase {
    const char* what;
    std::function<int(const std::string& folder, const std::function<int()>& body)> run;
    std::string message;
};

// A chart that cannot be written whole (the disk full, the folder read-only) leaves the old
// picture as it was, and no part of the new one behind.
TEST_F(ChartFileTest, AFailedWriteLeavesTheOldPictureWhole) {
    const TFailedWriteCase cases[] = {
        {"disk full",
         [](const std::string& folder, const std::function<int()>& body) {
             return test::run_with_tmpfs(folder, 8 << 10, body);
         },
         "Kapazit\xC3\xA4t der Diskette/Festplatte ersch\xC3\xB6pft"},
        {"read-only",
         [](const std::string& folder, const std::function<int()>& body) {
             return test::run_with_read_only_folder(folder, "", body);
         },
         "Die Datei %1 liegt auf einem schreibgesch\xC3\xBCtzten Datentr\xC3\xA4ger"},
    };
    for (const TFailedWriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.file("pictures");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        const std::string picture = folder + "/r.svg";
        test::write_bytes(picture, "old picture");
        const int result = c.run(folder, [&] {
            // The small disk is mounted over the folder: the old picture is made anew on it.
            if (!std::filesystem::exists(picture)) {
                test::write_bytes(picture, "old picture");
            }
            const TRun run = run_tvl_bare(dir, {"report", "--log", log, "--chart", picture});
            std::string seen = "exit " + std::to_string(run.exit_code) + "\n" +
                               run.err.substr(0, run.err.find('\n') + 1) +
                               test::read_bytes(picture) + "\n";
            for (const std::string& name : names_in(folder)) {
                seen += name + "\n";
            }
            test::write_bytes(dir.file("seen"), seen);
            return 0;
        });
        if (result < 0) {
            GTEST_SKIP() << "no mount namespace of its own: " << c.what;
        }
        ASSERT_EQ(result, 0);
        // A message that names the file is not prefixed with it once more.
        std::string told = c.message;
        const size_t file = told.find("%1");
        told = file == std::string::npos ? picture + ": " + told : told.replace(file, 2, picture);
        EXPECT_EQ(test::read_bytes(dir.file("seen")),
                  "exit 1\ntvl: " + told + "\nold picture\nr.svg\n");
    }
}

bool whole_png(const std::string& bytes) {
    return bytes.starts_with("\x89PNG\r\n\x1A\n") && bytes.ends_with("IEND\xAE\x42\x60\x82");
}

// The real program ended at any moment (killed, as a user ends one that hangs): the picture is
// the old one or the new one whole, whenever it is looked at and after the end.
TEST_F(ChartFileTest, AProgramStoppedWhileItWritesLeavesTheOldPictureWhole) {
    const std::string folder = dir.file("pictures");
    std::filesystem::create_directory(folder);
    const std::string picture = folder + "/r.png";
    test::write_bytes(picture, "old picture");
    // Large, so that drawing and writing take a while.
    test::TChildProcess tvl({"/usr/bin/env", "-i", "LC_ALL=C.UTF-8", "LANGUAGE=de", TVL_PROGRAM,
                             "report", "--log", log, "--chart", picture, "--size", "5000x5000"},
                            {{}, {}, true});
    std::vector<std::string> seen;
    test::eventually(
        [&] {
            const bool ended = tvl.ended();
            const std::string now = test::read_bytes(picture);
            if (now != "old picture" && !whole_png(now)) {
                seen.push_back(std::to_string(now.size()) + " bytes, no whole picture");
            }
            // The writing has begun: it is stopped there.
            if (!ended && (now != "old picture" || names_in(folder).size() > 1)) {
                tvl.send_signal(SIGKILL);
                return true;
            }
            return ended;
        },
        std::chrono::seconds(60));
    tvl.wait();
    const std::string after = test::read_bytes(picture);
    EXPECT_TRUE(after == "old picture" || whole_png(after)) << after.size() << " bytes";
    EXPECT_EQ(seen, std::vector<std::string>{});
}

// The system calls of the real file system, but a write that stops in the middle and hangs
// there, as on a disk that no longer answers.
class THangingFileSystem final : public TFileSystem {
public:
    explicit THangingFileSystem(int never_ready) : never_ready_(never_ready) {}
    long write(int fd, const char* data, size_t size) override {
        const long written = TFileSystem::write(fd, data, size / 2);
        char ignored = 0;
        while (::read(never_ready_, &ignored, 1) != 0) {
        }
        return written;
    }

private:
    int never_ready_;
};

// A writer stopped while its write hangs (killed, as a user ends a program that does not
// end) leaves the old picture whole: only the new file it was writing holds a part.
TEST_F(ChartFileTest, AWriterStoppedInTheMiddleLeavesTheOldPictureWhole) {
    const std::string folder = dir.file("pictures");
    std::filesystem::create_directory(folder);
    const std::string picture = folder + "/r.svg";
    test::write_bytes(picture, "old picture");
    const std::string chart(100000, 'c');
    int never_ready[2];
    ASSERT_EQ(::pipe(never_ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        THangingFileSystem files(never_ready[0]);
        try {
            replace_file(files, picture, chart);
        } catch (...) {
        }
        ::_exit(0);
    }
    const auto new_file = [&] {
        for (const std::string& name : names_in(folder)) {
            if (name != "r.svg") {
                return folder + "/" + name;
            }
        }
        return std::string();
    };
    // Half of the new picture written, and the writer hanging in the rest.
    EXPECT_TRUE(test::eventually(
        [&] {
            return !new_file().empty() && test::read_bytes(new_file()).size() == chart.size() / 2;
        },
        std::chrono::seconds(20)));
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ::close(never_ready[0]);
    ::close(never_ready[1]);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(test::read_bytes(picture), "old picture");
    EXPECT_EQ(names_in(folder).size(), 2u);
}

struct TPngCase {
    std::vector<std::string> size_options;
    int width;
    int height;
};

// The PNG has the size asked for and shows the chart: the series' colours in its pixels.
TEST_F(ChartFileTest, PngHasTheSizeAskedAndIsNotBlank) {
    const TPngCase cases[] = {
        {{}, 1200, 600}, {{"--size", "640x480"}, 640, 480}, {{"--size=300x900"}, 300, 900}};
    const report::TChartData chart = data();
    for (const TPngCase& c : cases) {
        std::vector<std::string> arguments{"report", "--log", log, "--chart", "chart.PNG"};
        arguments.insert(arguments.end(), c.size_options.begin(), c.size_options.end());
        const TRun run = run_tvl_bare(dir, arguments);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const QImage image(QString::fromStdString(dir.file("chart.PNG")), "png");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        std::map<QRgb, int> pixels;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                ++pixels[image.pixel(x, y) | 0xFF000000u];
            }
        }
        for (size_t s = 0; s < chart.series.size(); ++s) {
            EXPECT_GT(pixels[series_colour(chart, s).rgb()], 20) << c.width << "x" << c.height;
        }
        EXPECT_GT(pixels.size(), 10u) << "a picture, not a blank";
    }
}

// The report's exit statuses; a file the chart cannot be, or a size that is none, is a wrong
// option with one line that says so.
TEST_F(ChartFileTest, ExitStatuses) {
    test::write_bytes(dir.file("half.log"), line(at(2026, 12, 1), 60, "A") + "kaputt\r\n");
    struct TCase {
        std::vector<std::string> arguments;
        int status;
        std::string err_starts;
        bool written;
    };
    const TCase cases[] = {
        {{"--chart", "c.svg"}, 0, "", true},
        {{"--chart=c.svg"}, 0, "", true},
        {{"--chart", "c.svg", "--log", dir.file("half.log")}, 3, "Zeile 2 \xE2\x80\x9E", true},
        {{"--chart", "c.svg", "--log", dir.file("missing.log")}, 0, "tvl: Kein Log: ", true},
        {{"--chart", "c.svg", "--log", dir.path()}, 1, "tvl: '", false},
        {{"--chart", dir.file("no/such/folder/c.svg")}, 1, "tvl: ", false},
        {{"--chart", "c.pdf"}, 2, "tvl: --chart schreibt .svg oder .png, nicht 'c.pdf'.\n", false},
        {{"--chart", "svg"}, 2, "tvl: --chart schreibt .svg oder .png", false},
        {{"--chart", "c.png", "--size", "1200"},
         2,
         "tvl: --size ist keine Gr\xC3\xB6\xC3\x9F"
         "e BxH",
         false},
        {{"--chart", "c.png", "--size", "0x600"}, 2, "tvl: --size ist keine", false},
        {{"--chart", "c.png", "--size", "-5x600"}, 2, "tvl: --size ist keine", false},
        {{"--chart", "c.png", "--size", "99999x600"}, 2, "tvl: --size ist keine", false},
        {{"--size", "640x480"}, 2, "tvl: --size gilt nur mit --chart.", false},
    };
    for (const TCase& c : cases) {
        std::remove(dir.file("c.svg").c_str());
        std::vector<std::string> arguments{"report", "--log", log};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const TRun run = run_tvl_bare(dir, arguments);
        const std::string what = testing::PrintToString(c.arguments);
        EXPECT_EQ(run.exit_code, c.status) << what << ": " << run.err;
        EXPECT_EQ(run.err.rfind(c.err_starts, 0), 0u) << what << ": " << run.err;
        if (c.status == 2) {
            // One line of ours, then how the report is used.
            EXPECT_EQ(run.err.find("\nAufruf: "), run.err.find('\n')) << what << ": " << run.err;
        }
        if (std::find_if(c.arguments.begin(), c.arguments.end(), [](const std::string& a) {
                return a == "c.svg" || a == "--chart=c.svg";
            }) != c.arguments.end()) {
            EXPECT_EQ(QFile::exists(QString::fromStdString(dir.file("c.svg"))), c.written) << what;
        }
    }
}

}  // namespace
}  // namespace tvl
