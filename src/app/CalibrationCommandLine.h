#pragma once

#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

// The command line's options of a headless automatic calibration.
struct CalibrationOptions {
    QCommandLineOption calibrate{
        QStringLiteral("calibrate"),
        QStringLiteral("Headless: calibrate the meter automatically by the plan in <file>, with "
                       "the signal generator of --generator, into the file of --out."),
        QStringLiteral("file")};
    QCommandLineOption generator{
        QStringLiteral("generator"),
        QStringLiteral("With --calibrate: the SCPI signal generator, as TCPIP::host::port::SOCKET "
                       "(port 5025 when left out)."),
        QStringLiteral("resource")};
    QCommandLineOption reference{
        QStringLiteral("reference"),
        QStringLiteral("With --calibrate: a SCPI reference power meter measuring the same level "
                       "through a splitter; the calibration follows it instead of the "
                       "generator's level."),
        QStringLiteral("resource")};
    QCommandLineOption out{
        QStringLiteral("out"),
        QStringLiteral("With --calibrate: the file to write, a frequency calibration (.fcal) or, "
                       "for a plan of four frequencies, a calibration file (.cal); a report "
                       "(.report.csv, .report.png) goes beside it."),
        QStringLiteral("file")};

    QList<QCommandLineOption> All() const { return {calibrate, generator, reference, out}; }
    // Reads them into `run` once the other options are in it; why they are refused, or empty.
    QString Take(const QCommandLineParser& parser, bool overwrite, RunOptions& run) const;
};
