#pragma once

#include "measure/LevelText.h"
#include "measure/Statistics.h"

#include <QGroupBox>

#include <optional>

class QLabel;

// Minimum, maximum, mean power, count and duration of the levels since the last Reset, shown in
// the readout's unit.
class BenchStatistics : public QGroupBox {
    Q_OBJECT
public:
    explicit BenchStatistics(QWidget* parent = nullptr);

    // A level with its offset, from inside the loop's pass.
    void Add(double levelDbm, qint64 timeMs) { statistics_.Add(levelDbm, timeMs); }
    const LevelStatistics& Values() const { return statistics_; }
    // Starts again from nothing, as Reset does.
    void Restart() { statistics_.Reset(); }
    // Stale values (the meter has failed since) are greyed.
    void Show(ReadoutUnit unit, std::optional<double> referenceDbm, bool moreDigits, bool stale);

signals:
    void reset();

private:
    LevelStatistics statistics_;
    QLabel* minimum_;
    QLabel* maximum_;
    QLabel* mean_;
    QLabel* count_;
    QLabel* duration_;
};
