#pragma once

#include "calibration/SignalSource.h"
#include "sim/RfSource.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>

// A signal generator wired straight to the simulated meter's input, for tests of what drives
// one: every setting is recorded as the SCPI command a real one would get, and the call
// `failAt` (counted from 1) fails as an instrument's error would.
class FakeGenerator : public SignalSource {
public:
    explicit FakeGenerator(RfSource& input) : input_(input) {}

    InstrumentStatus Prepare(QString& identity) override {
        identity = QStringLiteral("Test,Generator,0,1");
        outputOn = false;
        return Record(QStringLiteral("*RST"));
    }
    InstrumentStatus SetFrequency(double hz) override {
        const InstrumentStatus status = Record(QStringLiteral("FREQ %1").arg(hz, 0, 'f', 0));
        if (status.ok) {
            input_.SetFrequencyHz(hz);
        }
        return status;
    }
    InstrumentStatus SetLevel(double levelDbm) override {
        const InstrumentStatus status = Record(QStringLiteral("POW %1").arg(levelDbm, 0, 'f', 2));
        if (status.ok) {
            levelDbm_ = levelDbm;
            highestDbm = std::max(highestDbm.value_or(levelDbm), levelDbm);
            Apply();
        }
        return status;
    }
    InstrumentStatus SetOutput(bool on) override {
        const InstrumentStatus status =
            Record(on ? QStringLiteral("OUTP ON") : QStringLiteral("OUTP OFF"));
        if (status.ok || !on) {
            // A failed "off" still leaves the test's input dark: what matters is that it was sent.
            outputOn = on && status.ok;
            Apply();
        }
        return status;
    }

    QStringList commands;
    int failAt = 0;
    // Added to every level set, as a generator's level error.
    double levelErrorDb = 0.0;
    bool outputOn = false;
    std::optional<double> highestDbm;
    // Runs after every command, as events would while an instrument answers.
    std::function<void(const QString& command)> onCommand;

private:
    InstrumentStatus Record(const QString& command) {
        commands << command;
        if (onCommand) {
            onCommand(command);
        }
        if (commands.size() == failAt) {
            return InstrumentStatus::Failed(
                QStringLiteral("Generator test: %1 gave -222,\"Data out of range\"").arg(command));
        }
        return InstrumentStatus::Ok();
    }
    void Apply() {
        input_.SetLevelDbm(outputOn ? levelDbm_ + levelErrorDb : RfSource::MinimumLevelDbm);
    }

    RfSource& input_;
    double levelDbm_ = RfSource::MinimumLevelDbm;
};
