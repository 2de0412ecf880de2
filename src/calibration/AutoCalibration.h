#pragma once

#include "calibration/CalibrationPlan.h"
#include "calibration/CalibrationPoint.h"
#include "calibration/PointSampler.h"
#include "calibration/SignalSource.h"
#include "ports/Clock.h"
#include "ports/EventPump.h"

#include <QElapsedTimer>
#include <QObject>

#include <vector>

// How an automatic calibration ended.
enum class CalibrationEnd { Complete, Cancelled, InstrumentFailed, MeterFailed };

// An automatic calibration: the generator steps through the plan's frequencies and levels, each
// level is left to settle and then measured by the meter (and the reference meter, when there is
// one). It runs inside the handler that starts it and lets pending events run while it waits,
// so Cancel can come from a window or a signal handler meanwhile.
//
// The generator is never set above the plan's maximum level; on a new frequency its level is
// set to the plan's lowest before the frequency changes. Its output is turned off at the end,
// however the run ends.
class AutoCalibration : public QObject {
    Q_OBJECT
public:
    AutoCalibration(const CalibrationPlan& plan, SignalSource& generator, ReferenceMeter* reference,
                    PointSampler& sampler, Clock& clock, EventPump& pump);

    CalibrationEnd Run();
    // Ends the run at its next step; safe from inside Run's waits. A Cancel that comes before
    // Run (a signal while the run was being set up) ends it before the output comes on.
    void Cancel() { cancelled_ = true; }

    // Every point measured so far, in the order measured.
    const std::vector<CalibrationPoint>& Points() const { return points_; }
    // Why the run failed, for the user: the instrument, the command and its answer, or the
    // meter's failure.
    const QString& Failure() const { return failure_; }
    const QString& GeneratorIdentity() const { return generatorIdentity_; }
    const QString& ReferenceIdentity() const { return referenceIdentity_; }
    const CalibrationPlan& Plan() const { return plan_; }
    // Both instruments answered who they are and took their reset: a failure after this came
    // during the run, one before it means an instrument could not be reached.
    bool Prepared() const { return prepared_; }
    // What the calibration's levels came from, as a calibration file names it.
    QString LevelSource() const;

signals:
    void frequencyBegun(double frequencyHz);
    void pointMeasured(const CalibrationPoint& point);
    // Points done of all, and an estimate of the time left from the pace so far (-1 before the
    // first point).
    void progressed(int done, int total, qint64 msLeft);

private:
    CalibrationEnd Measure();
    CalibrationEnd MeasureFrequency(double frequencyHz);
    CalibrationEnd MeasureLevel(double frequencyHz, double levelDbm);
    // Fails the run with `status` when it failed; false then.
    bool Check(const InstrumentStatus& status);
    // Waits out the settle time, letting events run; false when cancelled meanwhile.
    bool Settle();

    CalibrationPlan plan_;
    SignalSource& generator_;
    ReferenceMeter* reference_;
    PointSampler& sampler_;
    Clock& clock_;
    EventPump& pump_;
    std::vector<CalibrationPoint> points_;
    QString failure_;
    QString generatorIdentity_;
    QString referenceIdentity_;
    QElapsedTimer elapsed_;
    bool cancelled_ = false;
    bool prepared_ = false;
};
