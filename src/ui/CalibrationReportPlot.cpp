#include "ui/CalibrationReportPlot.h"

#include "calibration/CalibrationResult.h"
#include "calibration/FrequencyText.h"
#include "calibration/WholeFileWrite.h"
#include "ui/PlotScale.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Where the two panels and the legend lie on the picture, in pixels.
constexpr int LeftMargin = 100;
constexpr int RightMargin = 230;
constexpr int TitleHeight = 80;
constexpr int CurvesHeight = 540;
constexpr int GapBetweenPanels = 70;
constexpr int ResidualsHeight = 230;
constexpr double MarkerRadius = 3.5;
// Up to this many frequencies are named one by one in the legend; more by the colour scale.
constexpr std::size_t NamedFrequencies = 10;
// Residuals are drawn at least this far either side of zero, so a near-perfect fit is not blown
// up into noise.
constexpr double LeastResidualSpanDb = 0.1;

const QColor Ink(40, 40, 40);
const QColor GridLine(225, 225, 225);

// The colour of the `index`-th of `count` frequencies: blue at the lowest, red at the highest.
QColor FrequencyColour(std::size_t index, std::size_t count) {
    const double t = count < 2 ? 0.0 : static_cast<double>(index) / static_cast<double>(count - 1);
    return QColor::fromHsvF(static_cast<float>(0.66 * (1.0 - t)), 0.85f, 0.8f);
}

QFont PixelFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// One panel: its area on the picture and the scales that map values into it.
struct Panel {
    QRectF area;
    PlotScale x;
    PlotScale y;

    QPointF Map(double xValue, double yValue) const {
        const double fx = (xValue - x.low) / (x.high - x.low);
        const double fy = (yValue - y.low) / (y.high - y.low);
        return {area.left() + fx * area.width(), area.bottom() - fy * area.height()};
    }
};

void DrawAxes(QPainter& painter, const Panel& panel, const QString& xTitle, const QString& yTitle) {
    painter.setFont(PixelFont(13));
    const QFontMetrics metrics(painter.font());
    for (const double tick : panel.x.Ticks()) {
        const double px = panel.Map(tick, panel.y.low).x();
        painter.setPen(GridLine);
        painter.drawLine(QPointF(px, panel.area.top()), QPointF(px, panel.area.bottom()));
        painter.setPen(Ink);
        painter.drawLine(QPointF(px, panel.area.bottom()), QPointF(px, panel.area.bottom() + 5));
        const QString label = QString::number(tick, 'f', panel.x.Decimals());
        painter.drawText(QRectF(px - 40, panel.area.bottom() + 7, 80, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
    for (const double tick : panel.y.Ticks()) {
        const double py = panel.Map(panel.x.low, tick).y();
        painter.setPen(GridLine);
        painter.drawLine(QPointF(panel.area.left(), py), QPointF(panel.area.right(), py));
        painter.setPen(Ink);
        painter.drawLine(QPointF(panel.area.left() - 5, py), QPointF(panel.area.left(), py));
        const QString label = QString::number(tick, 'f', panel.y.Decimals());
        painter.drawText(
            QRectF(panel.area.left() - 70, py - metrics.height() / 2.0, 62, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, label);
    }
    painter.setPen(Ink);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(panel.area);

    painter.setFont(PixelFont(14, true));
    painter.drawText(QRectF(panel.area.left(), panel.area.bottom() + 26, panel.area.width(), 22),
                     Qt::AlignHCenter | Qt::AlignTop, xTitle);
    painter.save();
    painter.translate(panel.area.left() - 82, panel.area.center().y());
    painter.rotate(-90.0);
    painter.drawText(QRectF(-panel.area.height() / 2.0, -11, panel.area.height(), 22),
                     Qt::AlignCenter, yTitle);
    painter.restore();
}

void DrawMarker(QPainter& painter, QPointF at, const QColor& colour, bool used) {
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(used ? QBrush(colour) : QBrush(Qt::white));
    painter.drawEllipse(at, MarkerRadius, MarkerRadius);
}

// The points of each frequency by rising level, the frequencies by rising frequency.
std::map<double, std::vector<const CalibrationPoint*>>
ByFrequency(const std::vector<CalibrationPoint>& points) {
    std::map<double, std::vector<const CalibrationPoint*>> frequencies;
    for (const CalibrationPoint& point : points) {
        frequencies[point.frequencyHz].push_back(&point);
    }
    for (auto& [hz, list] : frequencies) {
        std::stable_sort(list.begin(), list.end(),
                         [](const CalibrationPoint* a, const CalibrationPoint* b) {
                             return a->LevelDbm() < b->LevelDbm();
                         });
    }
    return frequencies;
}

PlotScale LevelScale(const std::vector<CalibrationPoint>& points) {
    if (points.empty()) {
        return RoundScale(-60.0, 0.0, 12);
    }
    const auto [lowest, highest] = std::minmax_element(
        points.begin(), points.end(), [](const CalibrationPoint& a, const CalibrationPoint& b) {
            return a.LevelDbm() < b.LevelDbm();
        });
    return RoundScale(lowest->LevelDbm(), highest->LevelDbm(), 12);
}

PlotScale CountScale(const std::vector<CalibrationPoint>& points) {
    if (points.empty()) {
        return RoundScale(0.0, 4095.0, 8);
    }
    const auto [lowest, highest] = std::minmax_element(
        points.begin(), points.end(),
        [](const CalibrationPoint& a, const CalibrationPoint& b) { return a.count < b.count; });
    return RoundScale(lowest->count, highest->count, 8);
}

void DrawTitle(QPainter& painter, const ReportHeading& heading, std::size_t pointCount,
               std::size_t usedCount) {
    painter.setPen(Ink);
    painter.setFont(PixelFont(20, true));
    painter.drawText(QRectF(LeftMargin, 14, ReportPlotSize.width() - LeftMargin - 20, 26),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Automatic calibration, %1")
                         .arg(heading.when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    painter.setFont(PixelFont(14));
    const QString generator =
        heading.generatorIdentity.isEmpty() ? QStringLiteral("unknown") : heading.generatorIdentity;
    const QString reference = heading.referenceIdentity.isEmpty()
                                  ? QStringLiteral("none (levels as set on the generator)")
                                  : heading.referenceIdentity;
    painter.drawText(
        QRectF(LeftMargin, 42, ReportPlotSize.width() - LeftMargin - 20, 34),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
        QStringLiteral("Generator: %1    Reference: %2    Points: %3, %4 used")
            .arg(generator, reference, QString::number(pointCount), QString::number(usedCount)));
}

void DrawLegend(QPainter& painter, const std::vector<double>& frequencies, QRectF area) {
    painter.setFont(PixelFont(13));
    const QFontMetrics metrics(painter.font());
    const double line = metrics.height() + 4;
    double y = area.top();
    painter.setPen(Ink);
    if (frequencies.size() <= NamedFrequencies) {
        for (std::size_t i = 0; i < frequencies.size(); ++i) {
            const QColor colour = FrequencyColour(i, frequencies.size());
            painter.setPen(QPen(colour, 2.0));
            painter.drawLine(QPointF(area.left(), y + line / 2),
                             QPointF(area.left() + 24, y + line / 2));
            DrawMarker(painter, QPointF(area.left() + 12, y + line / 2), colour, true);
            painter.setPen(Ink);
            painter.drawText(QRectF(area.left() + 32, y, area.width() - 32, line),
                             Qt::AlignLeft | Qt::AlignVCenter, FormatFrequency(frequencies[i]));
            y += line;
        }
    } else {
        // A bar from the highest frequency at its top to the lowest at its bottom.
        const QRectF bar(area.left(), y + line / 2, 22, 200);
        QLinearGradient gradient(bar.bottomLeft(), bar.topLeft());
        for (int i = 0; i <= 10; ++i) {
            gradient.setColorAt(i / 10.0, FrequencyColour(static_cast<std::size_t>(i), 11));
        }
        painter.setPen(Ink);
        painter.setBrush(gradient);
        painter.drawRect(bar);
        painter.drawText(QRectF(bar.right() + 8, bar.top() - line / 2, area.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter, FormatFrequency(frequencies.back()));
        painter.drawText(QRectF(bar.right() + 8, bar.bottom() - line / 2, area.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter, FormatFrequency(frequencies.front()));
        painter.drawText(QRectF(bar.right() + 8, bar.center().y() - line / 2, area.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1 frequencies").arg(frequencies.size()));
        y = bar.bottom() + line;
    }
    y += line / 2;
    DrawMarker(painter, QPointF(area.left() + 12, y + line / 2), Ink, true);
    painter.setPen(Ink);
    painter.drawText(QRectF(area.left() + 32, y, area.width() - 32, line),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("used"));
    y += line;
    DrawMarker(painter, QPointF(area.left() + 12, y + line / 2), Ink, false);
    painter.setPen(Ink);
    painter.drawText(QRectF(area.left() + 32, y, area.width() - 32, line),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("not used"));
}

void DrawCurves(QPainter& painter, const Panel& panel,
                const std::map<double, std::vector<const CalibrationPoint*>>& frequencies) {
    painter.save();
    painter.setClipRect(panel.area.adjusted(-MarkerRadius - 2, -MarkerRadius - 2, MarkerRadius + 2,
                                            MarkerRadius + 2));
    std::size_t index = 0;
    for (const auto& [hz, list] : frequencies) {
        const QColor colour = FrequencyColour(index++, frequencies.size());
        QPainterPath curve;
        for (const CalibrationPoint* point : list) {
            if (!point->used) {
                continue;
            }
            const QPointF at = panel.Map(point->LevelDbm(), point->count);
            if (curve.elementCount() == 0) {
                curve.moveTo(at);
            } else {
                curve.lineTo(at);
            }
        }
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(curve);
        for (const CalibrationPoint* point : list) {
            DrawMarker(painter, panel.Map(point->LevelDbm(), point->count), colour, point->used);
        }
    }
    painter.restore();
}

void DrawResiduals(QPainter& painter, const Panel& panel,
                   const std::map<double, std::vector<const CalibrationPoint*>>& frequencies,
                   const std::vector<CurveFit>& fits) {
    painter.save();
    painter.setClipRect(panel.area);
    painter.setPen(QPen(Ink, 1.0, Qt::DashLine));
    painter.drawLine(panel.Map(panel.x.low, 0.0), panel.Map(panel.x.high, 0.0));
    std::size_t index = 0;
    for (const auto& [hz, list] : frequencies) {
        const QColor colour = FrequencyColour(index++, frequencies.size());
        for (const CalibrationPoint* point : list) {
            if (const std::optional<double> residual = Residual(*point, fits)) {
                DrawMarker(painter, panel.Map(point->LevelDbm(), *residual), colour, point->used);
            }
        }
    }
    painter.restore();
}

PlotScale ResidualScale(const std::vector<CalibrationPoint>& points,
                        const std::vector<CurveFit>& fits) {
    double largest = LeastResidualSpanDb;
    for (const CalibrationPoint& point : points) {
        if (!point.used) {
            continue;
        }
        if (const std::optional<double> residual = Residual(point, fits)) {
            largest = std::max(largest, std::fabs(*residual));
        }
    }
    return RoundScale(-largest, largest, 6);
}

} // namespace

QImage ReportPlot(const std::vector<CalibrationPoint>& points, const ReportHeading& heading) {
    QImage image(ReportPlotSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const auto frequencies = ByFrequency(points);
    std::vector<double> frequencyList;
    for (const auto& entry : frequencies) {
        frequencyList.push_back(entry.first);
    }
    const std::vector<CurveFit> fits = FitCurves(points);
    const auto usedCount = static_cast<std::size_t>(std::count_if(
        points.begin(), points.end(), [](const CalibrationPoint& p) { return p.used; }));

    DrawTitle(painter, heading, points.size(), usedCount);
    const double plotWidth = ReportPlotSize.width() - LeftMargin - RightMargin;
    const PlotScale levels = LevelScale(points);
    const Panel curves{QRectF(LeftMargin, TitleHeight + 10, plotWidth, CurvesHeight), levels,
                       CountScale(points)};
    const Panel residuals{
        QRectF(LeftMargin, curves.area.bottom() + GapBetweenPanels, plotWidth, ResidualsHeight),
        levels, ResidualScale(points, fits)};

    DrawAxes(painter, curves, QStringLiteral("Level (dBm)"), QStringLiteral("Count"));
    DrawAxes(painter, residuals, QStringLiteral("Level (dBm)"),
             QStringLiteral("Residual from fit (dB)"));
    DrawCurves(painter, curves, frequencies);
    DrawResiduals(painter, residuals, frequencies, fits);
    if (points.empty()) {
        painter.setPen(Ink);
        painter.setFont(PixelFont(18));
        painter.drawText(curves.area, Qt::AlignCenter, QStringLiteral("No points were measured."));
    } else {
        DrawLegend(painter, frequencyList,
                   QRectF(curves.area.right() + 24, curves.area.top(), RightMargin - 34,
                          curves.area.height()));
    }
    painter.end();
    return image;
}

bool WriteReportPlot(const QString& path, const std::vector<CalibrationPoint>& points,
                     const ReportHeading& heading, QString& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!ReportPlot(points, heading).save(&buffer, "PNG")) {
        error = QStringLiteral("the picture could not be encoded as PNG");
        return false;
    }
    const FileWriteResult written = WriteWholeFile(path, bytes);
    if (!written.ok) {
        error = written.description;
        return false;
    }
    return true;
}
