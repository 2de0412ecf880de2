#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The settings file as text: "[Section]" lines, each followed by "Key=value" lines, with values
// escaped as QSettings writes INI files, so files written by either read back the same in both.
//
// The file is edited line by line: a write replaces the one line of its key, or adds one, and
// leaves every other byte as it was: comments, keys of other programs or sections, a line cut
// short by a crash, text that is not UTF-8. A value the user typed by hand stays as typed until
// the program itself stores a new one under that key.
//
// Lines end at LF; a CR before it belongs to the line ending. Blanks around keys and unquoted
// values are ignored; ';' starts a comment outside quotes; where a key appears more than once in
// its section, the last line counts.

// The text stored under `key` in `section`; empty when there is no such line.
std::optional<QString> IniValue(const QByteArray& file, const QString& section, const QString& key);

// `file` with `key` in `section` holding `value`. An existing line of the key is replaced in
// place, keeping its line ending; a new key goes after the last line of its section, and a new
// section at the end of the file. New lines end as the file's first line does (CR LF or LF).
QByteArray WithIniValue(const QByteArray& file, const QString& section, const QString& key,
                        const QString& value);

// A value as QSettings writes it: quoted when it holds ';', ',' or '=' or starts or ends with a
// blank; backslash, quote and control characters escaped; other characters as UTF-8; a leading
// '@' doubled.
QByteArray IniEscaped(const QString& value);

// The text of a value as stored after '=', with QSettings' "@ByteArray(...)" and "@String(...)"
// marks taken off. A value QSettings would read as a list (unquoted commas) comes back as the one
// text it is in the file.
QString IniUnescaped(const QByteArray& raw);
