#include "logbook/LogAppend.h"

#include "logbook/CsvLog.h"
#include "state/ShownText.h"

#include <QList>

#include <algorithm>

namespace {

QString Quoted(const QByteArray& column) {
    return QLatin1Char('"') + ShownText(QString::fromUtf8(column)) + QLatin1Char('"');
}

QString Unreadable(const QFile& file) {
    return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
}

} // namespace

QString HeaderDifference(QByteArrayView firstLine, const QByteArray& layout) {
    const QByteArray header = layout.isEmpty() ? CsvLog::HeaderRow() : layout;
    if (firstLine == header) {
        return {};
    }
    QByteArrayView text = firstLine;
    QString ending = QStringLiteral("no line end");
    if (text.endsWith("\r\n")) {
        text.chop(2);
        ending = QStringLiteral("CR LF");
    } else if (text.endsWith('\n')) {
        text.chop(1);
        ending = QStringLiteral("LF");
    }
    const QList<QByteArray> columns = text.toByteArray().split(',');
    const QList<QByteArray> wanted = header.chopped(2).split(',');
    const qsizetype common = std::min(columns.size(), wanted.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (columns.at(i) != wanted.at(i)) {
            return QStringLiteral("column %1 is %2 where the log's header has %3")
                .arg(i + 1)
                .arg(Quoted(columns.at(i)), Quoted(wanted.at(i)));
        }
    }
    if (columns.size() < wanted.size()) {
        return QStringLiteral("it ends after column %1 where the log's header goes on with %2")
            .arg(columns.size())
            .arg(Quoted(wanted.at(columns.size())));
    }
    if (columns.size() > wanted.size()) {
        return QStringLiteral("it has a column %1, %2, beyond the last of the log's header")
            .arg(wanted.size() + 1)
            .arg(Quoted(columns.at(wanted.size())));
    }
    return QStringLiteral("it ends in %1 where the log's header ends in CR LF").arg(ending);
}

QString AppendObstacle(QFile& file, const QByteArray& header) {
    const qint64 size = file.size();
    if (size == 0) {
        return {};
    }
    if (!file.seek(0)) {
        return Unreadable(file);
    }
    // A first line longer than a block is no header of ours, whatever follows.
    const QByteArray firstLine = file.readLine(CsvLog::PageBytes);
    if (firstLine.isEmpty()) {
        return Unreadable(file);
    }
    if (const QString difference = HeaderDifference(firstLine, header); !difference.isEmpty()) {
        return QStringLiteral("its first line is not the log's header (%1)").arg(difference);
    }
    char last = 0;
    if (!file.seek(size - 1) || !file.getChar(&last)) {
        return Unreadable(file);
    }
    if (last != '\n') {
        return QStringLiteral("its last row has no line end (it was cut short, or written by "
                              "another program)");
    }
    return {};
}
