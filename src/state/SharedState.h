#pragma once

#include "state/FrequencySpan.h"

#include <QString>

#include <array>
#include <memory>

struct FrequencyGrid;

// What the handlers share while the program runs: which meter to look for, whether it is open,
// the request that ends a measuring loop, and the calibration in use. One instance, owned by the
// front end and handed to every part that needs it, so a test can start from a fresh one. The
// meter link keeps its channel to itself; results travel as return values.
struct SharedState {
    static constexpr int CalTableSize = 94;
    static constexpr int RangeCount = 4;

    // The program's name, which also names its settings file; start-up sets it.
    QString AppName;
    static QString ProgramName() { return QStringLiteral("Wattline"); }
    QString MeterDescription;

    // Opened and answered its first queue-status call; whoever takes readings checks it first.
    bool DeviceOpen = false;
    // Ends the measuring loop at its next check.
    bool StopRequested = false;
    // What holds the meter for readings of its own (a calibration dialog), as a user reads it;
    // empty when nothing does. The measuring loop waits meanwhile, and a remote measurement is
    // refused at once instead of waiting for it.
    QString MeterHeldBy;

    // The current calibration file, as stored under "LastOpened".
    QString CalFileName;
    // The selected range's column of it: entry k is the count at k - 80 dBm.
    std::array<float, CalTableSize> CalTable{};

    // Quick calibration points, indexed 1..4 by range number; slot 0 is unused.
    std::array<float, RangeCount + 1> ZeroCounts{};
    std::array<float, RangeCount + 1> Minus40Counts{};
    // The selected range (1..4; 0 before the first selection), its pair and its slope in counts
    // per dB.
    int SelectedRange = 0;
    float ActiveZero = 0.0f;
    float ActiveMinus40 = 0.0f;
    float CountsPerDb = 0.0f;

    // The frequency of the signal measured, in Hz: the frequency calibration corrects for it.
    double FrequencyHz = Frequency::DefaultHz;
    // The frequency calibration in use and the file it came from; none: the range tables and
    // quick points above convert every count.
    std::shared_ptr<const FrequencyGrid> Grid;
    QString GridFileName;
};
