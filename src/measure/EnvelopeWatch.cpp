#include "measure/EnvelopeWatch.h"

EnvelopeWatch::EnvelopeWatch(ReadingFeed& feed, const LevelPresentation& presentation,
                             QObject* parent)
    : QObject(parent), presentation_(presentation) {
    connect(&feed, &ReadingFeed::readingTaken, this, &EnvelopeWatch::OnReading);
    connect(&feed, &ReadingFeed::measuringStopped, this, &EnvelopeWatch::OnGap);
    connect(&feed, &ReadingFeed::measuringPaused, this, &EnvelopeWatch::OnGap);
}

void EnvelopeWatch::SetWindow(EnvelopeWindow window) {
    envelope_.SetWindow(window);
}

bool EnvelopeWatch::Arm(const CaptureSetup& setup) {
    if (!capture_.Arm(setup)) {
        return false;
    }
    emit captureChanged(capture_.GetState());
    return true;
}

bool EnvelopeWatch::Rearm() {
    if (!capture_.Rearm()) {
        return false;
    }
    emit captureChanged(capture_.GetState());
    return true;
}

void EnvelopeWatch::Disarm() {
    const bool changed = capture_.GetState() != Capture::State::Idle;
    capture_.Disarm();
    if (changed) {
        emit captureChanged(capture_.GetState());
    }
}

void EnvelopeWatch::OnReading(const Reading& reading) {
    ++seen_;
    const Capture::State before = capture_.GetState();
    if (const std::optional<double> levelDbm = presentation_.MeasuredDbm(reading)) {
        envelope_.Add(reading.timeUs, *levelDbm);
        capture_.Add(reading.timeUs, *levelDbm);
    } else {
        envelope_.AdvanceTo(reading.timeUs);
        capture_.AddGap();
    }
    if (capture_.GetState() != before) {
        emit captureChanged(capture_.GetState());
    }
}

void EnvelopeWatch::OnGap() {
    capture_.AddGap();
}

QString CaptureStateName(Capture::State state) {
    switch (state) {
    case Capture::State::Idle:
        break;
    case Capture::State::Armed:
        return QStringLiteral("Armed");
    case Capture::State::Triggered:
        return QStringLiteral("Triggered");
    case Capture::State::Complete:
        return QStringLiteral("Complete");
    }
    return QStringLiteral("Idle");
}
