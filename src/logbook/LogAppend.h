#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

// How a log treats a file that is already there: replaced by a new log, or added to.
enum class LogOpening { Replace, Append };

// What keeps a log from going on in `file` (open for reading), for a message that names the file;
// empty when nothing does. The file must begin with the log's header row exactly (line end
// included) and end with a whole row: rows are never added to a file of another layout, nor
// after a row that was cut short. An empty file takes a new log.
// `header`: the header of the log's layout, CsvLog::HeaderRow() when empty.
QString AppendObstacle(QFile& file, const QByteArray& header = {});

// How `firstLine` (with its line end, if it has one) differs from the log's header row; empty
// when it is the header.
QString HeaderDifference(QByteArrayView firstLine, const QByteArray& header = {});
