#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How QSettings writes names and values into INI files, and reads them back.

// The blanks QSettings takes off around names and values, and the characters that end a line.
inline bool IsIniBlank(char c) {
    return c == ' ' || c == '\t';
}
inline bool IsIniLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// A value as QSettings writes it: quoted when it holds ';', ',' or '=' or starts or ends with a
// blank; backslash, quote and control characters escaped; other characters as UTF-8; a leading
// '@' doubled.
QByteArray IniEscaped(const QString& value);

// The text of a value as stored after '=' (up to a comment), with QSettings' "@ByteArray(...)"
// and "@String(...)" marks taken off. Blanks after a closing quote are skipped; an escaped line
// end continues the value on the next line; an escape without a meaning stands for nothing. A
// value QSettings would read as a list (unquoted commas) comes back as the one text it is in the
// file; bytes that are not UTF-8 read as U+FFFD, even at the very end, where QSettings drops them.
QString IniUnescaped(const QByteArray& raw);

// A key or section name as written in the file (blanks around it taken off): "%XX" and "%UXXXX"
// stand for the character with that hexadecimal code, a backslash for '/' (a group separator).
QString IniUnescapedName(QByteArrayView name);
