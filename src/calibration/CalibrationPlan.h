#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

// What an automatic calibration measures: every level at every frequency, how long the level is
// left to settle before it is measured, how many readings make a point, and the level the
// generator is never set above.
//
// As a file (UTF-8 text, "." as decimal point, "#" lines and blank lines skipped):
//
//   # Wattline calibration plan
//   frequencies: 10 MHz to 1 GHz step 50 MHz
//   levels: -60 to 0 step 1
//   settle: 20 ms
//   readings: 1000
//   max_level: 10
//
// "frequencies" is "FROM to TO step STEP" or a comma-separated list, each a frequency as
// ParseFrequency reads it; "levels" the same in dBm. "settle" takes "ms" or "s" (milliseconds
// when bare); "max_level" is in dBm. Every key is required but "settle" (20 ms), "readings"
// (1000) and "max_level" (the highest level).
struct CalibrationPlan {
    // By rising frequency, no two the same.
    std::vector<double> frequenciesHz;
    // By rising level, no two the same, none above maxLevelDbm.
    std::vector<double> levelsDbm;
    std::chrono::milliseconds settle{20};
    int readingsPerPoint = 1000;
    double maxLevelDbm = 0.0;

    std::size_t PointCount() const { return frequenciesHz.size() * levelsDbm.size(); }

    static constexpr std::size_t MaxFrequencies = 1000;
    static constexpr std::size_t MaxLevels = 500;
    static constexpr int MaxReadingsPerPoint = 1000000;
    static constexpr std::chrono::milliseconds MaxSettle{60000};
};

struct PlanRead {
    std::optional<CalibrationPlan> plan;
    // For the user when there is no plan: the file's name, the line and what is wrong.
    QString error;
};

// Reads and checks a plan's text; `name` is the file's name as an error names it.
PlanRead ParsePlan(const QByteArray& text, const QString& name);
// Reads and checks a plan file (at most 64 KiB).
PlanRead ReadPlanFile(const QString& path);
// The plan as its file's text: lists where the values are not evenly spaced.
QByteArray PlanText(const CalibrationPlan& plan);
// "FROM to TO step STEP" or "A, B, C" for values read by `parse`: the values from FROM up to TO
// (TO itself when the steps reach it within a millionth of a step), or the list sorted.
// Empty, with `problem` set, when the text is neither, the list holds a value twice, or it would
// give more than `maxCount` values.
std::optional<std::vector<double>> ParseValueSpan(const QString& text,
                                                  std::optional<double> (*parse)(const QString&),
                                                  std::size_t maxCount, QString& problem);
