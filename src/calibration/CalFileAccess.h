#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// How a write went. errorNumber is the value of QFileDevice::FileError (0 NoError on success,
// for example 5 OpenError when the file or its temporary twin cannot be created, 2 WriteError
// when the target is a directory, is not writable or the disk is full, 7 RenameError when the
// finished file cannot replace the old one); description is Qt's text for it.
struct CalWriteResult {
    bool ok = false;
    int errorNumber = 0;
    QString description;
};

// Opens `file` for reading when it is a regular file: a FIFO or a device would block the open or
// never end. False with `reason` (for the user) otherwise.
bool OpenRegularFileForReading(QFile& file, QString& reason);

// Writes `bytes` as the whole of file `name`. They go to a temporary file in the same folder, which
// replaces the target only once everything is written: on failure the old file is untouched.
// Where the folder takes no new file but the file itself is writable, the bytes are written into
// it in place.
CalWriteResult WriteWholeFile(const QString& name, const QByteArray& bytes);
