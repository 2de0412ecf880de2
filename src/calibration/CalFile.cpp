#include "calibration/CalFile.h"

#include "calibration/CalCount.h"
#include "calibration/CalFieldReader.h"
#include "calibration/CalFolder.h"
#include "ports/LogCategories.h"
#include "state/SettingKeys.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString EndedEarly(int rowsRead) {
    if (rowsRead < 0) {
        return QStringLiteral("the file ends before the four range names of its header");
    }
    return QStringLiteral("the file ends after %1 of its %2 data rows")
        .arg(rowsRead)
        .arg(CalRowCount);
}

// Reads the next four fields; false when the file ends first.
bool ReadFour(CalFieldReader& reader, std::array<QString, CalColumnCount>& fields) {
    for (QString& field : fields) {
        const auto text = reader.NextField();
        if (!text) {
            return false;
        }
        field = QString::fromUtf8(*text);
    }
    return true;
}

QByteArray JoinLine(const std::array<QString, CalColumnCount>& fields) {
    QByteArray line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += fields[i].toUtf8();
    }
    line += "\r\n";
    return line;
}

CalColumnRead NoSuchRange(int range) {
    CalColumnRead read;
    read.outcome = CalReadOutcome::ReadFailed;
    read.reason = QStringLiteral("there is no range %1").arg(range);
    return read;
}

} // namespace

CalFileContents ReadCalFile(const QString& name) {
    QFile file(name);
    QString reason;
    if (!OpenRegularFileForReading(file, reason)) {
        CalFileContents contents;
        contents.outcome = CalReadOutcome::CannotOpen;
        contents.reason = reason;
        return contents;
    }
    return ReadCalFile(file);
}

CalFileContents ReadCalFile(QIODevice& device) {
    CalFileContents contents;
    CalFieldReader reader(device);
    contents.outcome = CalReadOutcome::ReadFailed;
    if (!ReadFour(reader, contents.names)) {
        contents.reason = EndedEarly(-1);
        return contents;
    }
    for (int k = 0; k < CalRowCount; ++k) {
        if (!ReadFour(reader, contents.rows.at(static_cast<size_t>(k)))) {
            contents.reason = EndedEarly(k);
            return contents;
        }
    }
    contents.outcome = CalReadOutcome::Loaded;
    return contents;
}

CalWriteResult WriteCalFile(const QString& name, const CalNames& names, const CalRows& rows) {
    QByteArray text = JoinLine(names);
    for (const CalRow& row : rows) {
        text += JoinLine(row);
    }
    return WriteWholeFile(name, text);
}

CalColumnRead ReadCalColumn(const QString& name, int range) {
    if (range < 1 || range > CalColumnCount) {
        return NoSuchRange(range);
    }
    QFile file(name);
    QString reason;
    if (!OpenRegularFileForReading(file, reason)) {
        CalColumnRead read;
        read.outcome = CalReadOutcome::CannotOpen;
        read.reason = reason;
        return read;
    }
    return ReadCalColumn(file, range);
}

CalColumnRead ReadCalColumn(QIODevice& device, int range) {
    if (range < 1 || range > CalColumnCount) {
        return NoSuchRange(range);
    }
    CalColumnRead read;
    read.outcome = CalReadOutcome::ReadFailed;
    CalFieldReader reader(device);
    if (!ReadFour(reader, read.names)) {
        read.reason = EndedEarly(-1);
        return read;
    }
    const auto column = static_cast<size_t>(range - 1);
    CalRow row;
    for (int k = 0; k < CalRowCount; ++k) {
        if (!ReadFour(reader, row)) {
            read.reason = EndedEarly(k);
            return read;
        }
        const auto count = ParseCalCount(row.at(column));
        if (!count) {
            read.reason = QStringLiteral("the count \"%1\" of range %2 at %3 dBm (data row %4) is "
                                         "not a number")
                              .arg(row.at(column), QString::number(range),
                                   QString::number(k + CalLowestLevelDbm), QString::number(k + 1));
            return read;
        }
        read.counts.at(static_cast<size_t>(k)) = *count;
    }
    read.outcome = CalReadOutcome::Loaded;
    return read;
}

CalLoadResult LoadCalColumn(int range, SharedState& state, SettingsStore& store, MainView& view) {
    state.CalFileName = store.ReadSetting(SettingKeys::LastOpened, DefaultCalPath());
    const CalColumnRead read = ReadCalColumn(state.CalFileName, range);
    qCDebug(lcCalibration) << "column" << range << "of" << state.CalFileName << ":"
                           << (read.outcome == CalReadOutcome::Loaded ? QStringLiteral("loaded")
                                                                      : read.reason);
    if (read.outcome == CalReadOutcome::Loaded) {
        for (int n = 1; n <= CalColumnCount; ++n) {
            view.SetRangeCaption(n, read.names.at(static_cast<size_t>(n - 1)));
        }
        state.CalTable = read.counts;
    }
    return {read.outcome, read.reason};
}
