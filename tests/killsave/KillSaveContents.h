#pragma once

#include "calibration/CalFile.h"
#include "logbook/CsvLog.h"
#include "measure/Reading.h"

#include <QByteArray>
#include <QString>

// What the kill test's worker saves over and over, and what the test expects to find once the
// worker has been killed: each kind of file in an old and a new version (0 and 1) of different
// lengths, or for the log a stream of rows.
namespace KillSave {

enum class Kind { Calibration, Settings, Log };

inline QString KindName(Kind kind) {
    switch (kind) {
    case Kind::Calibration:
        return QStringLiteral("calibration");
    case Kind::Settings:
        return QStringLiteral("settings");
    case Kind::Log:
        return QStringLiteral("log");
    }
    return QString();
}

inline const QString CalFileName = QStringLiteral("Killed.cal");
inline const QString LogFileName = QStringLiteral("killed.csv");
inline const QString AppName = QStringLiteral("Wattline");

inline CalNames Names(int version) {
    CalNames names;
    for (size_t n = 0; n < names.size(); ++n) {
        names[n] = version == 0 ? QStringLiteral("Range %1").arg(n + 1)
                                : QStringLiteral("Coupler input %1 (new)").arg(n + 1);
    }
    return names;
}

// Version 1's counts carry a fraction, so its file is longer and a mixture shows.
inline CalRows Rows(int version) {
    CalRows rows;
    for (size_t k = 0; k < rows.size(); ++k) {
        for (size_t n = 0; n < rows[k].size(); ++n) {
            const int count = 200 + 40 * int(k) + int(n);
            rows[k][n] =
                version == 0 ? QString::number(count) : QStringLiteral(" %1.25 ").arg(count + 3);
        }
    }
    return rows;
}

// The value the worker stores under LastOpened: long enough that the file spans several pages.
inline QString LastOpened(int version) {
    return version == 0
               ? QStringLiteral("old/") + QString(9000, QLatin1Char('a')) + QStringLiteral(".cal")
               : QStringLiteral("new/") + QString(5000, QLatin1Char('b')) + QStringLiteral(".cal");
}

// The settings file as it must read after any kill: what the user wrote by hand (a comment,
// another section, an odd spacing, a text that is not UTF-8) stays byte for byte; only the
// LastOpened line is the old or the new one.
inline QByteArray SettingsFile(int version) {
    return QByteArrayLiteral("; written by hand\n"
                             "[Other]\n"
                             "x = 1\n"
                             "\n"
                             "[Settings]\n"
                             "ZerodBmRange1 = 2556\n"
                             "Reading=caf\xe9\n"
                             "LastOpened=") +
           LastOpened(version).toUtf8() + QByteArrayLiteral("\nMinus40dBmRange1=915\n");
}

// Reading i of the log's endless stream: readings a few tens of microseconds apart, some flagged,
// and every seventh with the widest fields a row can have.
inline Reading LogReading(qint64 i) {
    Reading reading;
    reading.timeUs = 1'700'000'000'000'000 + i * 70 + i % 3;
    reading.status = ReadingStatus::Ok;
    reading.count = static_cast<uint16_t>(i % 4096);
    reading.levelDbm = static_cast<float>(i % 900) / 10.0f - 80.0f;
    reading.range = static_cast<int>(i % 4) + 1;
    reading.calibration = i % 2 == 0 ? CalibrationMode::Quick : CalibrationMode::Table;
    reading.flag = i % 5 == 3 ? RangeFlag::Over : i % 5 == 4 ? RangeFlag::Under : RangeFlag::None;
    if (i % 7 == 6) {
        reading.levelDbm = 3.4e38f;
        reading.averageDbm = -1.7e308;
        reading.range = -2'000'000'000;
    }
    return reading;
}

inline constexpr double LogOffsetDb = 10.5;

inline QByteArray LogRow(qint64 i) {
    return CsvLog::Row(LogReading(i), LogOffsetDb, LogReading(i).timeUs - LogReading(0).timeUs);
}

} // namespace KillSave
