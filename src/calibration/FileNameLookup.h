#pragma once

#include <QString>

// Looks a file name up in its folder the way a case-insensitive file system would find it: the
// entry whose name equals the name's last part ignoring letter case, an exact match preferred.
// Folders are not files and are never found; hidden files are.
struct FileNameLookup {
    enum class Outcome { Found, NotFound, Failed };
    Outcome outcome = Outcome::NotFound;
    // Found: the entry's name as it is on disk, and the name with its last part replaced by it,
    // which is the path that opens that entry.
    QString entryName;
    QString path;
    // Failed: why the folder could not be searched.
    QString reason;
};

FileNameLookup LookUpFileName(const QString& name);
