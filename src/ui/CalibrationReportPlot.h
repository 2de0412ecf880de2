#pragma once

#include "calibration/CalibrationPoint.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

// What the report's picture says about its run, in its title.
struct ReportHeading {
    QDateTime when;
    QString generatorIdentity;
    // Empty without a reference meter.
    QString referenceIdentity;
};

// The picture of an automatic calibration's points for its report. Above, the count against the
// level, one curve per frequency coloured along a scale from the lowest frequency (blue) to the
// highest (red); a few frequencies are named in a legend, many by the scale's two ends. Below,
// each point's residual from its frequency's fitted line (CalibrationResult.h), in dB against the
// level. Points that do not go into the calibration are drawn hollow and left out of the scales.
// Drawn with QPainter on an image: it needs a QGuiApplication, no window.
QImage ReportPlot(const std::vector<CalibrationPoint>& points, const ReportHeading& heading);

constexpr QSize ReportPlotSize{1400, 1000};

// Writes ReportPlot as a PNG file, whole or not at all. False with `error` (for the user) when
// it could not be encoded or written.
bool WriteReportPlot(const QString& path, const std::vector<CalibrationPoint>& points,
                     const ReportHeading& heading, QString& error);
