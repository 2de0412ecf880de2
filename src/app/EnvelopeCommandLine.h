#pragma once

#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

// The command line's options of a headless burst capture and of the simulated meter's envelope.
struct EnvelopeOptions {
    QCommandLineOption capture{
        QStringLiteral("capture"),
        QStringLiteral("Headless: measure in fast mode until the level crosses <dBm> (offset "
                       "included), keep the readings around that edge and write them to "
                       "--capture-out, then end."),
        QStringLiteral("dBm")};
    QCommandLineOption edge{QStringLiteral("capture-edge"),
                            QStringLiteral("With --capture: trigger on a rising (default) or "
                                           "falling level."),
                            QStringLiteral("rising|falling")};
    QCommandLineOption hysteresis{
        QStringLiteral("capture-hysteresis"),
        QStringLiteral("With --capture: the level must first lie <dB> (0-50, default 0) beyond "
                       "the trigger level on the side the edge starts from."),
        QStringLiteral("dB")};
    QCommandLineOption pretrigger{
        QStringLiteral("capture-pretrigger"),
        QStringLiteral("With --capture: the share of the readings kept before the trigger "
                       "(0-100 %, default 10)."),
        QStringLiteral("percent")};
    QCommandLineOption points{
        QStringLiteral("capture-points"),
        QStringLiteral("With --capture: the readings kept (1-100000, default 1000)."),
        QStringLiteral("n")};
    QCommandLineOption out{
        QStringLiteral("capture-out"),
        QStringLiteral("With --capture: the CSV file to write (offset_us,level_dbm); - writes "
                       "to standard output. An existing file is replaced only with "
                       "--overwrite."),
        QStringLiteral("file")};
    QCommandLineOption simEnvelope{
        QStringLiteral("sim-envelope"),
        QStringLiteral("Simulated meter: play the envelope <shape> about its level: steady, "
                       "two-tone (1 kHz apart), keyed (10 ms on, 10 ms off) or rayleigh."),
        QStringLiteral("shape")};
    QCommandLineOption simKeyed{
        QStringLiteral("sim-keyed"),
        QStringLiteral("With --sim-envelope keyed: on for <on> and off for <off> milliseconds "
                       "(5/15)."),
        QStringLiteral("on/off")};
    QCommandLineOption simToneSpacing{
        QStringLiteral("sim-tone-spacing"),
        QStringLiteral("With --sim-envelope two-tone: the tones <Hz> apart."),
        QStringLiteral("Hz")};

    QList<QCommandLineOption> All() const {
        return {capture, edge,        hysteresis, pretrigger,    points,
                out,     simEnvelope, simKeyed,   simToneSpacing};
    }
    // --capture is given: --overwrite may go with it.
    bool CaptureAsked(const QCommandLineParser& parser) const { return parser.isSet(capture); }
    // Reads them into `run` once the other options are in it; why they are refused, or empty.
    QString Take(const QCommandLineParser& parser, bool overwrite, RunOptions& run) const;

private:
    QString TakeCapture(const QCommandLineParser& parser, bool overwrite, RunOptions& run) const;
    QString TakeSimEnvelope(const QCommandLineParser& parser, RunOptions& run) const;
};
