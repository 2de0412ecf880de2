#pragma once

#include "app/CommandLine.h"
#include "meter/MeterModule.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QStringList>

#include <cstddef>
#include <vector>

// The command line's options of a headless run of several meters.
struct MeterOptions {
    QCommandLineOption meter{
        QStringLiteral("meter"),
        QStringLiteral("Headless, with --log: measure the meters with these serial numbers "
                       "(comma-separated), or all of them, together, at normal speed; the log "
                       "gets a meter column, and --count counts each meter's readings. Without "
                       "it the first meter is measured alone."),
        QStringLiteral("all|serial[,serial...]")};
    QCommandLineOption coupling{
        QStringLiteral("coupling"),
        QStringLiteral("With --meter and two meters, the first on a coupler's forward port and "
                       "the second on its reflected port: the ports' coupling factors in dB; the "
                       "log adds the line's powers, return loss, |Gamma|, SWR, mismatch loss and "
                       "net power."),
        QStringLiteral("forward_db,reflected_db")};

    QList<QCommandLineOption> All() const { return {meter, coupling}; }
    // Reads them into `run` once the other options are in it; why they are refused, or empty.
    QString Take(const QCommandLineParser& parser, RunOptions& run) const;
};

// --sim-level's values: a plain level for every simulated module, or "<module>:<dBm>" for one.
// Fills in the levels of `run`; why they are refused, or empty.
QString TakeSimulatedLevels(const QStringList& values, RunOptions& run);
// The input level --sim-level gives the simulated module at `module` (0 = the first): its own,
// else the one for every module; none when it gives neither.
std::optional<double> SimulatedLevelOf(const RunOptions& run, std::size_t module);

// The modules of `present` that `selection` names (by serial, or by name where a serial is
// shared), as indexes into it in the order asked for; empty, with `refusal` naming the modules
// present, when one named is not among them or is named twice.
std::vector<std::size_t> ChooseMeters(const MeterSelection& selection,
                                      const std::vector<MeterModule>& present, QString& refusal);
