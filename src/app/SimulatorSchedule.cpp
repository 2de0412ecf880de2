#include "app/SimulatorSchedule.h"

SimulatorSchedule::SimulatorSchedule(RfSource& source, std::optional<SimulatedChange> step,
                                     std::optional<SimulatedChange> spike)
    : source_(source), step_(step), spike_(spike) {
    for (QTimer* timer : {&stepTimer_, &spikeTimer_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&stepTimer_, &QTimer::timeout, this, [this] { source_.SetLevelDbm(step_->levelDbm); });
    // One queued count: the next conversion alone converts it, the level after it is as before.
    connect(&spikeTimer_, &QTimer::timeout, this,
            [this] { source_.QueueCounts({source_.CountForLevel(spike_->levelDbm)}); });
}

void SimulatorSchedule::Start() {
    if (step_) {
        stepTimer_.start(static_cast<int>(step_->atMs));
    }
    if (spike_) {
        spikeTimer_.start(static_cast<int>(spike_->atMs));
    }
}
