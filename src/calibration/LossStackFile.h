#pragma once

#include "calibration/LossStack.h"
#include "calibration/WholeFileWrite.h"

#include <QByteArray>
#include <QString>

// A loss stack's file: JSON in UTF-8, one object holding the components in order, the format's
// name and its version; the program writes members in alphabetical order, as here, and reads them
// in any:
//   {
//       "components": [
//           { "kind": "fixed", "lossDb": 30, "name": "pad" },
//           { "kind": "table", "name": "cable", "points": [
//               { "frequencyHz": 100000000, "lossDb": 0.1 },
//               { "frequencyHz": 1000000000, "lossDb": 0.4 } ] },
//           { "kind": "touchstone", "name": "coupler", "path": "/home/me/coupler.s2p" }
//       ],
//       "format": "Wattline loss stack",
//       "version": 1
//   }
// A Touchstone component is stored by its absolute path only; its file is read again whenever
// the stack is. Members a version 1 reader does not know are passed over.

constexpr int LossStackFileVersion = 1;
constexpr qint64 LossStackMaxBytes = 16 * 1024 * 1024;

struct LossStackRead {
    // Empty unless the whole stack was read.
    LossStack stack;
    // Why not, naming the component at fault; empty when read.
    QString error;

    bool Ok() const { return error.isEmpty(); }
};

// The stack the program keeps: "Losses.json" in the data folder (CalFolder.h).
QString DefaultLossStackPath();

// The file's text for a stack.
QByteArray LossStackText(const LossStack& stack);
// A stack from its text, reading each Touchstone file it names.
LossStackRead ParseLossStack(const QByteArray& text);

// Reads a stack's file; at most LossStackMaxBytes of it.
LossStackRead ReadLossStack(const QString& path);
// "The losses in <file> cannot be read: <why>.", for people.
QString LossStackReadFailure(const QString& path, const QString& error);
// Writes it whole or not at all (WholeFileWrite.h).
FileWriteResult WriteLossStack(const QString& path, const LossStack& stack);
