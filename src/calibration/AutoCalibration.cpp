#include "calibration/AutoCalibration.h"

#include "calibration/CalibrationResult.h"
#include "calibration/FrequencyGrid.h"
#include "calibration/FrequencyText.h"
#include "ports/Delay.h"

#include <algorithm>

namespace {

// Settling is waited out in slices, so a Cancel is seen within one.
constexpr qint64 SettleSliceMs = 25;

} // namespace

AutoCalibration::AutoCalibration(const CalibrationPlan& plan, SignalSource& generator,
                                 ReferenceMeter* reference, PointSampler& sampler, Clock& clock,
                                 EventPump& pump)
    : plan_(plan), generator_(generator), reference_(reference), sampler_(sampler), clock_(clock),
      pump_(pump) {}

CalibrationEnd AutoCalibration::Run() {
    points_.clear();
    failure_.clear();
    prepared_ = false;
    elapsed_.start();
    CalibrationEnd end = Measure();
    // Whatever happened, the generator's output goes off; a run that cannot turn it off has not
    // ended safely, and the user must hear of it.
    const InstrumentStatus off = generator_.SetOutput(false);
    if (!off.ok && end != CalibrationEnd::InstrumentFailed) {
        failure_ =
            failure_.isEmpty()
                ? off.error
                : failure_ + QStringLiteral("\nTurning the output off failed too: ") + off.error;
        end = CalibrationEnd::InstrumentFailed;
    }
    return end;
}

CalibrationEnd AutoCalibration::Measure() {
    if (!Check(generator_.Prepare(generatorIdentity_))) {
        return CalibrationEnd::InstrumentFailed;
    }
    if (reference_ && !Check(reference_->Prepare(referenceIdentity_))) {
        return CalibrationEnd::InstrumentFailed;
    }
    prepared_ = true;
    if (plan_.levelsDbm.empty() || plan_.levelsDbm.front() > plan_.maxLevelDbm) {
        failure_ = QStringLiteral("The plan has no level at or below its maximum level.");
        return CalibrationEnd::InstrumentFailed;
    }
    if (cancelled_) {
        return CalibrationEnd::Cancelled;
    }
    emit progressed(0, int(plan_.PointCount()), -1);
    bool outputOn = false;
    for (double frequencyHz : plan_.frequenciesHz) {
        if (cancelled_) {
            return CalibrationEnd::Cancelled;
        }
        emit frequencyBegun(frequencyHz);
        // The lowest level before the frequency changes, so no step ever lands high.
        if (!Check(generator_.SetLevel(plan_.levelsDbm.front())) ||
            !Check(generator_.SetFrequency(frequencyHz)) ||
            (reference_ && !Check(reference_->SetFrequency(frequencyHz)))) {
            return CalibrationEnd::InstrumentFailed;
        }
        if (!outputOn) {
            if (!Check(generator_.SetOutput(true))) {
                return CalibrationEnd::InstrumentFailed;
            }
            outputOn = true;
        }
        const CalibrationEnd end = MeasureFrequency(frequencyHz);
        if (end != CalibrationEnd::Complete) {
            return end;
        }
    }
    return CalibrationEnd::Complete;
}

CalibrationEnd AutoCalibration::MeasureFrequency(double frequencyHz) {
    std::optional<double> usedCountBelow;
    for (double levelDbm : plan_.levelsDbm) {
        if (cancelled_) {
            return CalibrationEnd::Cancelled;
        }
        if (levelDbm > plan_.maxLevelDbm) {
            // The plan is checked when read; this holds whatever reached the run.
            break;
        }
        if (!Check(generator_.SetLevel(levelDbm))) {
            return CalibrationEnd::InstrumentFailed;
        }
        if (!Settle()) {
            return CalibrationEnd::Cancelled;
        }
        CalibrationPoint point;
        point.frequencyHz = frequencyHz;
        point.setLevelDbm = levelDbm;
        if (reference_) {
            double referenceDbm = 0.0;
            if (!Check(reference_->Read(referenceDbm))) {
                return CalibrationEnd::InstrumentFailed;
            }
            point.referenceLevelDbm = referenceDbm;
        }
        QString meterFailure;
        const std::optional<PointCounts> counts =
            sampler_.Measure(plan_.readingsPerPoint, meterFailure);
        if (!counts) {
            failure_ = QStringLiteral("The meter failed at %1, %2 dBm: %3")
                           .arg(FormatFrequency(frequencyHz), QString::number(levelDbm, 'f', 2),
                                meterFailure);
            return CalibrationEnd::MeterFailed;
        }
        point.count = counts->meanCount;
        point.noiseCounts = counts->noiseCounts;
        point.readings = counts->readings;
        JudgePoint(point, usedCountBelow);
        if (point.used) {
            usedCountBelow = point.count;
        }
        points_.push_back(point);
        emit pointMeasured(point);
        const int done = int(points_.size());
        const int total = int(plan_.PointCount());
        const qint64 msLeft = elapsed_.elapsed() * (total - done) / done;
        emit progressed(done, total, msLeft);
    }
    return CalibrationEnd::Complete;
}

QString AutoCalibration::LevelSource() const {
    const QString identity = reference_ ? QStringLiteral("reference meter ") + referenceIdentity_
                                        : QStringLiteral("generator ") + generatorIdentity_;
    // A calibration file keeps it on one line of bounded length.
    return identity.simplified().left(FrequencyGrid::MaxReferenceLength);
}

bool AutoCalibration::Check(const InstrumentStatus& status) {
    if (!status.ok) {
        failure_ = status.error;
    }
    return status.ok;
}

bool AutoCalibration::Settle() {
    qint64 leftMs = plan_.settle.count();
    do {
        const qint64 sliceMs = std::min(leftMs, SettleSliceMs);
        Delay(clock_, pump_, sliceMs * 10000);
        leftMs -= sliceMs;
        if (cancelled_) {
            return false;
        }
    } while (leftMs > 0);
    return true;
}
