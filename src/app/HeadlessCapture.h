#pragma once

#include "app/CaptureRequest.h"
#include "app/ConsoleOutput.h"
#include "measure/Capture.h"
#include "measure/LevelPresentation.h"
#include "measure/ReadingFeed.h"

#include <QObject>

// The headless --capture: armed on the loop's readings (offset and losses applied), it says when
// it triggers and tells `complete` once the record is in; then Write puts the record whole into
// its file, or on standard output.
class HeadlessCapture : public QObject {
    Q_OBJECT
public:
    HeadlessCapture(const CaptureRequest& request, ReadingFeed& feed,
                    const LevelPresentation& presentation, ConsoleOutput& output);

    // Arms the capture and says what it waits for.
    void Arm();
    bool Complete() const { return capture_.GetState() == Capture::State::Complete; }
    // Writes the complete record: ExitCode::Done, or LogFailed when the file could not be
    // written (an earlier file of that name stays as it was).
    int Write();
    // Says why nothing was written: the run ended before the edge, or before the record filled.
    void SayIncomplete(const QString& why);

signals:
    void complete();

private:
    void OnReading(const Reading& reading);

    const CaptureRequest& request_;
    const LevelPresentation& presentation_;
    ConsoleOutput& output_;
    Capture capture_;
};
