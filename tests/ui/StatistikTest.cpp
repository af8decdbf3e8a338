// SPDX-License-Identifier: GPL-3.0-or-later
// The window "Statistik" on its own, over a log in a temp folder and a clock the test sets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLocale>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

#include "Fakes.h"
#include "GuiWait.h"
#include "chart/uStatistik.h"

namespace tvl {
namespace {

using test::write_bytes;

class StatistikTest : public testing::Test, protected test::TLogSetup {
protected:
    void TearDown() override {
        statistik.reset();
        QLocale::setDefault(QLocale::system());
    }
    // The window opened on the log as it stands, at the clock's day.
    TStatistik& open() {
        statistik = std::make_unique<TStatistik>([this] { return log_path(); }, settings, clock,
                                                 boxes, [](QWidget&) {});
        statistik->show();
        return *statistik;
    }
    // The texts the tab's chart shows, as laid out in its view.
    std::vector<std::string> texts(int tab) {
        statistik->tabs().setCurrentIndex(tab);
        statistik->chart(tab);
        auto* view = qobject_cast<QChartView*>(statistik->tabs().widget(tab));
        std::vector<std::string> found;
        test::wait_until([&] {
            found.clear();
            for (QGraphicsItem* item : view->scene()->items()) {
                if (auto* text = dynamic_cast<QGraphicsTextItem*>(item);
                    text != nullptr && text->isVisible()) {
                    found.push_back(text->toPlainText().toStdString());
                }
            }
            return found.size() > 6;
        });
        return found;
    }

    std::unique_ptr<TStatistik> statistik;
};

struct TMonthsCase {
    int month;
    std::string first;
    std::string last;
};

// The last twelve months are twelve bars whatever the month: November's begin with the December
// a year before, January's with the February, December's with January of the same year.
TEST_F(StatistikTest, TheLastTwelveMonthsAreTwelveBarsInEveryMonth) {
    const TMonthsCase cases[] = {
        {11, "1999-12", "2000-11"}, {1, "1999-02", "2000-01"}, {12, "2000-01", "2000-12"}};
    for (const TMonthsCase& c : cases) {
        clock.set(2000, c.month, 15, 12, 0, 0);
        const TStatistik& window = open();
        const report::TChartData& months = window.chart_data(1);
        ASSERT_EQ(months.bars.size(), 12u) << c.month;
        EXPECT_EQ(months.bars.front(), c.first);
        EXPECT_EQ(months.bars.back(), c.last);
        EXPECT_EQ(window.chart_data(0).bars.size(), 31u) << c.month;
    }
}

// With the clock in the last month there is, the charts end with it instead of running on.
TEST_F(StatistikTest, TheLastDayThereIsEndsTheCharts) {
    write_bytes(log_path(), "Fr.;31.12.9999;23:00:00;23:59:59;00:59:59;x\r\n");
    clock.set(9999, 12, 31, 23, 59, 59);
    TStatistik& window = open();
    const report::TChartData& days = window.chart_data(0);
    ASSERT_EQ(days.bars.size(), 31u);
    EXPECT_EQ(days.bars.back(), "9999-12-31");
    EXPECT_EQ(days.bar_seconds.back(), 3599);
    const report::TChartData& months = window.chart_data(1);
    ASSERT_EQ(months.bars.size(), 12u);
    EXPECT_EQ(months.bars.front(), "9999-01");
    EXPECT_EQ(months.bars.back(), "9999-12");
    EXPECT_EQ(window.chart_data(2).bar_seconds, std::vector<int64_t>{3599});
    EXPECT_TRUE(boxes.errors.empty());
}

struct TLocaleCase {
    QLocale locale;
    std::string half;  // half an hour on the hours axis
    std::string tenth;
};

// Half an hour at most: the hours axis goes up in tenths, written as the locale writes numbers.
TEST_F(StatistikTest, TheHoursAxisWritesNumbersAsTheLocaleDoes) {
    write_bytes(log_path(), "Mo.;25.12.2000;10:00:00;10:30:00;00:30:00;x\r\n");
    const TLocaleCase cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "0,5", "0,1"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "0.5", "0.1"},
    };
    for (const TLocaleCase& c : cases) {
        QLocale::setDefault(c.locale);
        open();
        for (const int tab : {0, 1, 2}) {
            const std::vector<std::string> shown = texts(tab);
            EXPECT_THAT(shown, testing::IsSupersetOf({c.tenth, c.half}))
                << c.locale.name().toStdString() << " tab " << tab;
        }
    }
}

}  // namespace
}  // namespace tvl
