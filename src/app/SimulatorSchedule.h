#pragma once

#include "sim/RfSource.h"

#include <QObject>
#include <QTimer>

#include <optional>

// A change of the simulated meter's input at a time after measuring starts.
struct SimulatedChange {
    qint64 atMs = 0;
    double levelDbm = 0.0;
};

// Steps the simulated input to a new level, and lets one conversion alone see a spike, at the
// times the command line gives: a known signal for testing what listens to the readings.
class SimulatorSchedule : public QObject {
    Q_OBJECT
public:
    SimulatorSchedule(RfSource& source, std::optional<SimulatedChange> step,
                      std::optional<SimulatedChange> spike);

    // Counts the times from now.
    void Start();

private:
    RfSource& source_;
    std::optional<SimulatedChange> step_;
    std::optional<SimulatedChange> spike_;
    QTimer stepTimer_;
    QTimer spikeTimer_;
};
