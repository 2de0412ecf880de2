#pragma once

#include "app/CalibrationRequest.h"
#include "app/ConsoleOutput.h"
#include "calibration/AutoCalibration.h"
#include "calibration/InstrumentFactory.h"
#include "measure/MeasuringOptions.h"
#include "meter/MeterLink.h"

#include <QElapsedTimer>

#include <memory>

// The automatic calibration of a headless run: the instruments from their resources, the run
// with a progress line, then the calibration and its report, or the points measured so far under
// a new name. Gives the run's exit code.
class HeadlessCalibration {
public:
    struct Parts {
        SharedState& state;
        MeterLink& link;
        const MeasuringOptions& options;
        Clock& clock;
        EventPump& pump;
        ConsoleOutput& output;
    };
    HeadlessCalibration(Parts parts, const CalibrationRequest& request,
                        InstrumentFactory instruments);

    int Run();
    // A signal: the run ends at its next step.
    void Cancel();

private:
    void ShowProgress(int done, int total, qint64 msLeft);
    // Complete: the calibration and its report; their exit code.
    int WriteResult(const AutoCalibration& calibration);
    // Ended early: what was measured, under a new name beside the file asked for.
    void KeepPartial(const AutoCalibration& calibration);
    // The report's picture beside `path`; false, said, when it could not be written.
    bool WritePicture(const QString& path, const AutoCalibration& calibration);

    Parts p_;
    const CalibrationRequest& request_;
    InstrumentFactory instruments_;
    AutoCalibration* running_ = nullptr;
    bool cancelled_ = false;
    QElapsedTimer sinceProgress_;
};
