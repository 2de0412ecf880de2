#pragma once

#include "app/CommandLine.h"
#include "logbook/LogWriter.h"
#include "measure/LevelPresentation.h"
#include "measure/MeterSetAcquisition.h"
#include "meter/MeterSet.h"
#include "ports/Clock.h"
#include "ports/EventPump.h"
#include "ports/Prompts.h"
#include "sim/SimulatedD2xx.h"
#include "state/SettingsStore.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The meters of a headless run of several (--meter): found on the bus and chosen, each with its
// own settings and the command line's measuring settings for this run, opened, and their
// readings made into the log's rows, with the meter's serial and, for two, the line's figures
// from the readings of one pass.
class HeadlessMeters {
public:
    HeadlessMeters(const RunOptions& options, D2xx& library, Prompts& prompts, Clock& clock,
                   SettingsStore& store, EventPump& pump);

    // Everything up to the open meters. False with `error` and `exitCode` set when a meter asked
    // for is not present (BadCommandLine), an option cannot be applied, or a meter does not open.
    bool Prepare(SimulatedD2xx* simulator, QString& error, int& exitCode);

    MeterSetAcquisition& Acquisition() { return acquisition_; }
    LogColumns Columns() const;
    // How each meter measures, one line each, for the start-up message.
    QStringList Descriptions();
    // The row of `reading`; empty when it is no reading to keep.
    std::optional<LoggedReading> Row(const Reading& reading);
    // Why the run ended early: the first stopped meter's status.
    QString FailureText();
    // Closes every meter opened; the statuses of those that did not close.
    QStringList Close();

private:
    // The command line's settings on one meter, for this run.
    bool Apply(std::size_t index, QString& error);

    const RunOptions& options_;
    MeterSet set_;
    MeterSetAcquisition acquisition_;
    // Each chosen meter's offsets, losses and limits, in the acquisition's order.
    std::vector<std::unique_ptr<LevelPresentation>> presentations_;
    // The first meter's newest reading, for the line's figures on the second's row.
    std::optional<Reading> forward_;
};
