#pragma once

#include <QIODevice>
#include <QString>

#include <vector>

// A two-port's Touchstone file (version 1, ".s2p"), as network analysers and circuit simulators
// write it:
//   ! a comment, anywhere, to the end of its line
//   # MHz S DB R 50     the option line: frequency unit (Hz, kHz, MHz, GHz), parameter (only S is
//                       read), format (RI real and imaginary, MA magnitude and angle in degrees,
//                       DB 20 log10 of the magnitude and angle) and reference resistance, in any
//                       order and letter case; a missing field is taken as in "# GHz S MA R 50".
//                       Only the first option line counts, and it comes before the data.
//   f S11 S21 S12 S22   one frequency: nine numbers, each parameter a pair in the file's format,
//                       on one line or continued on the lines below; the next frequency starts
//                       on a line of its own.
// Frequencies are 0 or more and rise strictly. The noise block an amplifier's file may end with
// (five numbers a line, from a frequency no higher than the last one) is read over and dropped.

struct TouchstonePoint {
    double frequencyHz = 0.0;
    // 20 log10 |S21|: negative for a loss, positive for a gain.
    double s21Db = 0.0;
    // -20 log10 |S11|: +infinity for a perfect match.
    double returnLossDb = 0.0;
};

struct TouchstoneRead {
    // Empty unless the whole file was read.
    std::vector<TouchstonePoint> points;
    double referenceOhms = 50.0;
    // Why the file could not be read, naming its line where one is to blame; empty when read.
    QString error;

    bool Ok() const { return error.isEmpty(); }
};

// Bounds on what is read, so a wrong or hostile file costs little: more is refused.
constexpr qint64 TouchstoneMaxBytes = 32 * 1024 * 1024;
constexpr int TouchstoneMaxPoints = 100000;
constexpr int TouchstoneMaxLineLength = 64 * 1024;

// Reads the file; only a regular file whose name ends in ".s2p" (any letter case) is opened, as
// other port counts lay out their numbers differently.
TouchstoneRead ReadTouchstone(const QString& path);
// The same from a device open for reading, from where it stands.
TouchstoneRead ReadTouchstone(QIODevice& device);
