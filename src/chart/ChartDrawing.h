// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <memory>
#include <string>

#include "report/Chart.h"

class QChart;
class QBarSet;

namespace tvl {

// Each series has its colour: the same connection rank looks the same in every chart, and the
// segments of a bar can be told apart, also in a file.
QColor series_colour(const report::TChartData& chart, size_t series);

// The chart of the data as the window and the files show it: stacked bars, a hours axis from 0,
// the bars' keys below, a legend of the connections. title is UTF-8.
std::unique_ptr<QChart> make_chart(const report::TChartData& chart, const std::string& title);

// The bar set that draws the series (in the order of the chart's series).
QBarSet* chart_series_set(QChart& chart, size_t series);

// The chart written as an SVG or a PNG picture of size pixels, chosen by the file's extension
// (".svg", ".png", letter case aside): drawn whole, then a new file beside path renamed over it
// (replace_file), so that path holds the old picture or the new one, never a part. What stands
// at path must be nothing or a file of the user's own; a link, a folder, a device or another
// user's file is refused. Needs a QApplication. Returns an error text (UTF-8), empty when the
// file was written.
std::string write_chart_file(QChart& chart, const QString& path, QSize size);

// Whether the file's extension names a picture write_chart_file writes.
bool is_chart_file(const QString& path);

}  // namespace tvl
