#pragma once

#include "measure/MeasuringOptions.h"
#include "measure/ReadingFeed.h"
#include "ui/BenchLog.h"

#include <QGroupBox>

class QComboBox;
class QLabel;
class QSpinBox;

// How the loop measures, on the bench: speed (Normal or Fast), averaging count, the converter's
// conversion time, how many readings came in the last second and how many fast cycles missed,
// and how densely the log keeps readings. The options are the loop's own, so a change made
// elsewhere (the remote server) shows here.
class BenchMeasuring : public QGroupBox {
    Q_OBJECT
public:
    BenchMeasuring(MeasuringOptions& options, ReadingFeed& feed, BenchLog& log,
                   QWidget* parent = nullptr);

private:
    void ShowOptions();
    void ShowTally(int readingsPerSecond, qint64 misses);
    void ApplyLogKeep();

    MeasuringOptions& options_;
    BenchLog& log_;
    QComboBox* speed_;
    QSpinBox* average_;
    QSpinBox* conversion_;
    QLabel* rate_;
    QLabel* misses_;
    QComboBox* logKeep_;
    QSpinBox* logFactor_;
};
