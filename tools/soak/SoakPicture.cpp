/*
 * Paints one PNG of four stacked panels, each plotting a column of the terminal's samples over the
 * same stretch of time. The span is taken first, from events and samples together, and the x()
 * built on it serves every panel, while y() is made anew for each panel from its own ceiling. A
 * panel is laid down back to front: open sessions, grid, silent bands, event lines, goal, curve,
 * frame. Later strokes cover earlier ones, so the order of these blocks matters.
 */
#include "SoakPicture.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr int kWidth = 1400;
// Includes the 18 pixels above the plot where the panel's title goes, so the plot itself is 172
// high. The time labels hang below it, inside kGap.
constexpr int kPanelHeight = 190;
constexpr int kLeft = 80;
constexpr int kRight = 20;
constexpr int kTop = 50;
constexpr int kGap = 34;

struct TSeries {
    const char* m_Title;
    const char* m_Column;
    double m_dScale;  // the column's unit to the axis's
    double m_dGoal;   // a dashed line; NaN for none
    QColor m_Colour;
};

// One sample ready to plot: its time in epoch ms, its value already in the axis's unit.
struct TPoint {
    std::int64_t m_nMs;
    double m_dValue;
};

// Empty when the time or the value column is missing, which leaves the panel with its frame and no
// curve. A dropped cell leaves no hole: the curve runs straight from the sample before it to the
// one after. With a scale of 1.0 / 1024, a cell of 204800 becomes 200.
std::vector<TPoint> Points(const TSoakTable& t, const char* column, double scale) {
    std::vector<TPoint> points;
    const int ms = t.Column("ms"), value = t.Column(column);
    if (ms < 0 || value < 0) return points;
    for (const auto& row : t.m_Rows) {
        char* end = nullptr;
        const std::string& text = t.Cell(row, value);
        const double v = std::strtod(text.c_str(), &end);
        // strtod stops at the first character it cannot use, so an end on the terminating zero
        // means that the whole cell was a number. An empty cell passes that test too, as 0, and
        // needs its own.
        if (text.empty() || *end != '\0' || !std::isfinite(v)) continue;
        points.push_back({std::strtoll(t.Cell(row, ms).c_str(), nullptr, 10), v * scale});
    }
    return points;
}

// 1, 2 or 5 times a power of ten, at least `value`.
double NiceCeiling(double value) {
    // Written as a negation so that NaN lands here too. The result is above zero for these inputs
    // as well, as y() divides by it.
    if (!(value > 0)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= value) return step * power;
    return 10 * power;
}

}  // namespace

bool DrawSoakPicture(const TSoakRecords& records, const std::string& path, std::string& error) {
    const TSeries series[] = {
        {"quote to screen (ms, longest each second)", "latency_ms", 1, std::numeric_limits<double>::quiet_NaN(), QColor(31, 119, 180)},
        {"UI thread answer to a post every 100 ms (ms, longest each second)", "ui_ms", 1, kUiAnswerGoalMs, QColor(214, 39, 40)},
        {"resident memory (MB)", "rss_kb", 1.0 / 1024, std::numeric_limits<double>::quiet_NaN(), QColor(44, 160, 44)},
        {"CPU (% of a core)", "cpu_pct", 1, kClosedCpuGoalPct, QColor(148, 103, 189)},
    };
    const int panels = static_cast<int>(std::size(series));
    const int height = kTop + panels * (kPanelHeight + kGap) + 20;

    // The day's span: from the first event or sample to the last.
    std::int64_t begin = std::numeric_limits<std::int64_t>::max(), end = std::numeric_limits<std::int64_t>::min();
    // Rows may come in any order of time, since each one is compared with both ends. A table
    // without an ms column leaves the span alone.
    const auto widen = [&](const TSoakTable& t) {
        const int ms = t.Column("ms");
        if (ms < 0) return;
        for (const auto& row : t.m_Rows) {
            const std::int64_t at = std::strtoll(t.Cell(row, ms).c_str(), nullptr, 10);
            begin = std::min(begin, at);
            end = std::max(end, at);
        }
    };
    widen(records.m_Events);
    widen(records.m_Samples);
    // A lone sample would make the span zero, and x() divides by it, so it gets one second of
    // width.
    if (begin >= end) end = begin + 1000;
    const double span = static_cast<double>(end - begin);
    const int plotWidth = kWidth - kLeft - kRight;
    // The begin lands on pixel 80, the end on 1380 and the middle of the day on 730.
    const auto x = [&](std::int64_t ms) { return kLeft + static_cast<int>(plotWidth * ((ms - begin) / span)); };

    QImage image(kWidth, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the background has to be filled before anything
    // is drawn.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);

    QFont title = font;
    title.setPixelSize(16);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::black);
    p.drawText(kLeft, 22, QStringLiteral("Soak: %1 s of a trading day").arg(span / 1000.0, 0, 'f', 0));
    p.setFont(font);
    // The legend of the marks.
    const struct {
        const char* kind;
        const char* label;
        QColor colour;
    } marks[] = {{"close-break", "connection closed", QColor(220, 50, 50)},
                 {"silent-begin", "front silent", QColor(240, 150, 20)},
                 {"restore", "front restarted", QColor(120, 60, 200)}};
    int legend = kLeft + 330;
    p.fillRect(legend, 32, 14, 10, QColor(225, 242, 225));
    p.drawText(legend + 18, 42, QStringLiteral("market open"));
    legend += 120;
    for (const auto& m : marks) {
        p.setPen(QPen(m.colour, 2));
        p.drawLine(legend, 30, legend, 44);
        p.setPen(Qt::black);
        p.drawText(legend + 6, 42, QString::fromLatin1(m.label));
        legend += 150;
    }

    const std::vector<TSoakSpan> sessions = OpenSessions(records.m_Events);
    const int eventMs = records.m_Events.Column("ms"), eventKind = records.m_Events.Column("kind");
    for (int i = 0; i < panels; ++i) {
        const TSeries& s = series[i];
        const int top = kTop + i * (kPanelHeight + kGap) + 18;
        const QRect plot(kLeft, top, plotWidth, kPanelHeight - 18);
        const std::vector<TPoint> points = Points(records.m_Samples, s.m_Column, s.m_dScale);
        // Starting a fifth above the goal keeps the dashed line inside the plot even when all
        // samples are low: a goal of 200 gives 240 and so an axis to 500. Without a goal or
        // samples the 0 becomes an axis to 1.
        double highest = std::isnan(s.m_dGoal) ? 0 : s.m_dGoal * 1.2;
        for (const TPoint& pt : points) highest = std::max(highest, pt.m_dValue);
        const double ceiling = NiceCeiling(highest);
        const auto y = [&](double v) { return plot.bottom() - static_cast<int>(plot.height() * std::min(v, ceiling) / ceiling); };

        p.setPen(Qt::black);
        p.drawText(kLeft, top - 5, QString::fromLatin1(s.m_Title));
        for (const TSoakSpan& open : sessions) {
            const int from = std::max(plot.left(), x(open.m_nBegin));
            // A session still open carries INT64_MAX, which x() would turn into a pixel far beyond
            // the range of int, so it is shaded to the plot's right edge instead.
            const int to = open.m_nEnd == std::numeric_limits<std::int64_t>::max() ? plot.right() : x(open.m_nEnd);
            p.fillRect(QRect(from, plot.top(), std::max(1, to - from), plot.height()), QColor(225, 242, 225));
        }
        // The grid and its labels.
        p.setPen(QPen(QColor(210, 210, 210), 1));
        for (int k = 0; k <= 4; ++k) {
            const int gy = plot.bottom() - plot.height() * k / 4;
            p.drawLine(plot.left(), gy, plot.right(), gy);
        }
        p.setPen(Qt::black);
        for (int k = 0; k <= 4; ++k)
            p.drawText(QRect(0, plot.bottom() - plot.height() * k / 4 - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(ceiling * k / 4, 'g', 3));
        // The breaks: a silent front as a band to its end, the others as lines.
        std::int64_t silentFrom = -1;
        for (const auto& row : records.m_Events.m_Rows) {
            const std::string& kind = records.m_Events.Cell(row, eventKind);
            const std::int64_t at = std::strtoll(records.m_Events.Cell(row, eventMs).c_str(), nullptr, 10);
            if (kind == "silent-begin") silentFrom = at;
            // A restart ends a silence as well.
            const bool speaks = kind == "silent-end" || kind == "restore" || kind == "stop" || kind == "day-end";
            // Resetting silentFrom lets only the first ending event draw the band. With
            // silent-begin at 10 s and restore at 25 s the band covers 15 s, and a silent-end
            // after that finds -1 and draws nothing.
            if (speaks && silentFrom >= 0) {
                p.fillRect(QRect(x(silentFrom), plot.top(), std::max(1, x(at) - x(silentFrom)), plot.height()),
                           QColor(250, 225, 190, 160));
                silentFrom = -1;
            }
        }
        // A second pass over the events, so that the lines lie on top of all the bands.
        for (const auto& row : records.m_Events.m_Rows) {
            const std::string& kind = records.m_Events.Cell(row, eventKind);
            for (const auto& m : marks)
                if (kind == m.kind) {
                    const int bx = x(std::strtoll(records.m_Events.Cell(row, eventMs).c_str(), nullptr, 10));
                    p.setPen(QPen(m.colour, 1.5));
                    p.drawLine(bx, plot.top(), bx, plot.bottom());
                }
        }
        if (!std::isnan(s.m_dGoal)) {
            p.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
            p.drawLine(plot.left(), y(s.m_dGoal), plot.right(), y(s.m_dGoal));
            p.drawText(plot.right() - 70, y(s.m_dGoal) - 3, QStringLiteral("goal %1").arg(s.m_dGoal));
        }
        p.setPen(QPen(s.m_Colour, 1.5));
        for (std::size_t k = 1; k < points.size(); ++k)
            p.drawLine(x(points[k - 1].m_nMs), y(points[k - 1].m_dValue), x(points[k].m_nMs), y(points[k].m_dValue));
        // One sample makes no line segment, so it is shown as a small circle.
        if (points.size() == 1) p.drawEllipse(QPoint(x(points[0].m_nMs), y(points[0].m_dValue)), 2, 2);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(plot);
        // Seconds along the bottom panel's axis, and ticks on each.
        for (int k = 0; k <= 10; ++k) {
            // Eleven ticks, 130 pixels apart, wide enough for the 80-pixel labels. For a day of
            // 600 s they read 0, 60, 120 and so on to 600.
            const int tx = plot.left() + plot.width() * k / 10;
            p.drawLine(tx, plot.bottom(), tx, plot.bottom() + 4);
            p.drawText(QRect(tx - 40, plot.bottom() + 4, 80, 14), Qt::AlignCenter,
                       QStringLiteral("%1 s").arg(span / 1000.0 * k / 10, 0, 'f', 0));
        }
    }
    // Painting must be finished before the image is written out.
    p.end();
    // The format is named, so the path's suffix does not decide it.
    if (!image.save(QString::fromStdString(path), "PNG")) {
        error = path + ": picture not written";
        return false;
    }
    return true;
}
