// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartDrawing.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBuffer>
#include <QByteArray>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStackedBarSeries>
#include <QSvgGenerator>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "log/DateTime.h"
#include "log/Errors.h"
#include "log/FileSystem.h"
#include "platform/Ansi.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tvl {
namespace {

// Far apart in hue and lightness; "Andere" is always the grey.
const QColor kColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e),
                           QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28),
                           QColor(0x94, 0x67, 0xbd)};
const QColor kOtherColour(0x8c, 0x8c, 0x8c);

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The axis's top: a round number of hours at or above the tallest bar, so that its labels are
// round too.
double axis_top(double tallest) {
    if (tallest <= 0) {
        return 1;
    }
    const double magnitude = std::pow(10.0, std::floor(std::log10(tallest)));
    for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (tallest <= step * magnitude) {
            return step * magnitude;
        }
    }
    return 10 * magnitude;
}

// Up to this many bars every bar has its key below it, upright when they are long.
constexpr size_t kAllKeys = 24;
// Beyond that only the bars that begin a week, a month, a year... have theirs: Qt Charts lays
// out each label as rich text, dozens of them cost more than reading the log, and a key under
// every one of sixty bars cannot be read anyway.
constexpr size_t kMostKeys = 12;

// The bars that get their key when there are too many for all: those that begin the finest
// of the periods' boundaries that gives no more than kMostKeys, and the first bar unless one
// of those is close to it.
std::vector<size_t> keyed_bars(const report::TChartData& chart) {
    std::vector<TDateParts> starts;
    for (const std::string& key : chart.bars) {
        const std::optional<TDateTime> start = report::period_start(key, chart.grouping);
        if (!start) {
            return {};
        }
        // A week belongs to the month and the year of its Thursday, as its number does.
        starts.push_back(decode_date(*start + (chart.grouping == report::TGrouping::week ? 3 : 0)));
    }
    using TBoundary = std::function<bool(size_t)>;
    const auto new_month = [&](size_t k) {
        return k > 0 && starts[k].month != starts[k - 1].month;
    };
    const auto new_year = [&](size_t k) { return k > 0 && starts[k].year != starts[k - 1].year; };
    const auto every_years = [&](int years) {
        return TBoundary(
            [&, years](size_t k) { return new_year(k) && starts[k].year % years == 0; });
    };
    std::vector<TBoundary> levels;
    switch (chart.grouping) {
        case report::TGrouping::day:
            levels.push_back([&](size_t k) {
                return k > 0 &&
                       weekday_number(*report::period_start(chart.bars[k], chart.grouping)) == 2;
            });
            levels.push_back(new_month);
            break;
        case report::TGrouping::week: levels.push_back(new_month); break;
        case report::TGrouping::month:
        case report::TGrouping::cycle:
            levels.push_back([&](size_t k) { return new_month(k) && starts[k].month % 3 == 1; });
            break;
        default: break;
    }
    levels.push_back(new_year);
    for (const int years : {5, 10, 50, 100}) {
        levels.push_back(every_years(years));
    }
    std::vector<size_t> keyed;
    for (const TBoundary& begins : levels) {
        keyed.clear();
        for (size_t k = 0; k < starts.size(); ++k) {
            if (begins(k)) {
                keyed.push_back(k);
            }
        }
        if (keyed.size() <= kMostKeys) {
            break;
        }
    }
    // The first bar says where the run begins, unless a boundary's key is close by.
    if (keyed.empty() || keyed.front() >= std::max<size_t>(3, starts.size() / kMostKeys)) {
        keyed.insert(keyed.begin(), 0);
    }
    return keyed;
}

QString extension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return dot > slash ? path.mid(dot + 1).toLower() : QString();
}

// Why a chart may not take the place of what stands at path, or nothing when it may: a
// picture replaces the user's own file, or none, and never what a link leads to.
QString refusal(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};  // nothing there yet; what else keeps the file from being made, writing tells
    }
    if (S_ISLNK(info.st_mode)) {
        return QCoreApplication::translate(
            "TChart", "Ein symbolischer Verweis; Tarvelo schreibt kein Diagramm hindurch");
    }
    if (S_ISDIR(info.st_mode)) {
        return QCoreApplication::translate("TChart", "Ein Ordner, kein Bild");
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return QCoreApplication::translate("TChart", "Ein Gerät, kein Bild");
    }
    if (!S_ISREG(info.st_mode)) {
        return QCoreApplication::translate("TChart", "Keine gewöhnliche Datei, kein Bild");
    }
    if (info.st_uid != ::geteuid()) {
        return QCoreApplication::translate(
            "TChart", "Die Datei gehört einem anderen Benutzer; Tarvelo ersetzt sie nicht");
    }
#else
    Q_UNUSED(path);
#endif
    return {};
}

void render(QChart& chart, QPainter& painter, QSize size) {
    // Sized before it joins the scene: laid out once, at its size.
    chart.resize(size);
    QGraphicsScene scene;
    scene.addItem(&chart);
    // The chart lays out its series on posted events.
    QCoreApplication::processEvents();
    scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    scene.removeItem(&chart);
}

}  // namespace

QColor series_colour(const report::TChartData& chart, size_t series) {
    if (chart.series.at(series).name == report::kOtherConnections) {
        return kOtherColour;
    }
    return kColours[series % std::size(kColours)];
}

std::unique_ptr<QChart> make_chart(const report::TChartData& chart, const std::string& title) {
    auto drawn = std::make_unique<QChart>();
    drawn->setTitle(text(title));
    QFont title_font = drawn->titleFont();
    title_font.setPointSizeF(title_font.pointSizeF() * 1.3);
    title_font.setBold(true);
    drawn->setTitleFont(title_font);
    drawn->setAnimationOptions(QChart::NoAnimation);

    auto* bars = new QStackedBarSeries;
    double tallest = 0;
    for (const int64_t seconds : chart.bar_seconds) {
        tallest = std::max(tallest, report::hours(seconds));
    }
    for (size_t s = 0; s < chart.series.size(); ++s) {
        const report::TChartSeries& series = chart.series[s];
        auto* set = new QBarSet(text(report::series_title(series.name)));
        QList<qreal> values;
        values.reserve(static_cast<qsizetype>(series.seconds.size()));
        for (const int64_t seconds : series.seconds) {
            values.append(report::hours(seconds));
        }
        set->append(values);
        set->setColor(series_colour(chart, s));
        set->setBorderColor(series_colour(chart, s));
        bars->append(set);
    }
    bars->setBarWidth(0.8);
    drawn->addSeries(bars);

    QStringList keys;
    for (const std::string& key : chart.bars) {
        keys.append(text(key));
    }
    const std::vector<size_t> keyed =
        keys.size() > static_cast<qsizetype>(kAllKeys) ? keyed_bars(chart) : std::vector<size_t>{};
    if (keyed.empty()) {
        auto* periods = new QBarCategoryAxis;
        periods->append(keys);
        // Many bars or long names (twelve months are both): upright, so that they do not run
        // into each other; whole, as a key cut short says nothing.
        size_t longest = 0;
        for (const QString& key : std::as_const(keys)) {
            longest = std::max(longest, static_cast<size_t>(key.size()));
        }
        if (chart.bars.size() * longest > 72) {
            periods->setLabelsAngle(-90);
        }
        periods->setTruncateLabels(false);
        periods->setGridLineVisible(false);
        drawn->addAxis(periods, Qt::AlignBottom);
        bars->attachAxis(periods);
    } else {
        // Bar k stands at k; each key sits below its bar.
        auto* periods = new QCategoryAxis;
        periods->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        periods->setStartValue(-0.5);
        qsizetype longest = 0;
        for (const size_t k : keyed) {
            periods->append(keys[static_cast<qsizetype>(k)], static_cast<qreal>(k));
            longest = std::max(longest, keys[static_cast<qsizetype>(k)].size());
        }
        // Keys longer than a day's (a billing cycle's two dates): a dozen of them side by side
        // would run into each other, and the axis would hide the ones it cannot place.
        if (longest > 10) {
            periods->setLabelsAngle(-90);
        }
        periods->setTruncateLabels(false);
        periods->setGridLineVisible(false);
        drawn->addAxis(periods, Qt::AlignBottom);
        bars->attachAxis(periods);
        periods->setRange(-0.5, static_cast<qreal>(keys.size()) - 0.5);
    }

    auto* hours_axis = new QValueAxis;
    hours_axis->setTitleText(QCoreApplication::translate("TChart", "Stunden"));
    hours_axis->setRange(0, axis_top(tallest));
    hours_axis->setTickCount(6);
    // With a precision: a chart that writes numbers as the locale does takes no other form.
    hours_axis->setLabelFormat(QStringLiteral("%.6g"));
    drawn->addAxis(hours_axis, Qt::AlignLeft);
    bars->attachAxis(hours_axis);

    drawn->legend()->setVisible(true);
    drawn->legend()->setAlignment(Qt::AlignBottom);
    return drawn;
}

QBarSet* chart_series_set(QChart& chart, size_t series) {
    const auto all = chart.series();
    auto* bars = all.isEmpty() ? nullptr : qobject_cast<QStackedBarSeries*>(all.first());
    if (bars == nullptr || series >= static_cast<size_t>(bars->count())) {
        return nullptr;
    }
    return bars->barSets().at(static_cast<qsizetype>(series));
}

bool is_chart_file(const QString& path) {
    const QString kind = extension(path);
    return kind == QLatin1String("svg") || kind == QLatin1String("png");
}

std::string write_chart_file(QChart& chart, const QString& path, QSize size) {
    const QString refused = refusal(path);
    if (!refused.isEmpty()) {
        return refused.toStdString();
    }
    // Drawn whole before the file is touched: the picture it replaces stays until the new one
    // can take its place in one step.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (extension(path) == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(chart.title());
        svg.setDescription(QStringLiteral("Tarvelo"));
        QPainter painter(&svg);
        render(chart, painter, size);
    } else {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            render(chart, painter, size);
        }
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image)) {
            return writer.errorString().toStdString();
        }
    }
    buffer.close();
    try {
        TFileSystem files;
        replace_file(files, QFile::encodeName(path).toStdString(),
                     std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    } catch (const EInOutError& error) {
        return utf8_from_ansi(error.message());
    }
    return {};
}

}  // namespace tvl
