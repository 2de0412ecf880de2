#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The settings file as text: "[Section]" lines, each followed by "Key=value" lines, read as
// QSettings reads INI files (IniEscapes.h), so files written by either read back the same in both.
//
// The file is edited line by line: a write replaces the value of its key's line, or adds a line,
// and leaves every other byte as it was: a byte-order mark, comments, keys of other programs or
// sections, a line cut short by a crash, text that is not UTF-8. A value the user typed by hand
// stays as typed until the program itself stores a new one under that key.
//
// As in QSettings: a UTF-8 byte-order mark at the very start is skipped; lines end at LF, CR LF
// or CR; a backslash before a line end continues the line on the next one; ';' outside quotes
// starts a comment, which runs to the line end; blanks around section names, keys and unquoted
// values are ignored; section names and keys may hold "%XX" escapes; where a key appears more
// than once in its section, or a section more than once in the file, the last line counts.
// Unlike QSettings, a quote left open at a line end is closed there, so that a value cut short
// takes no other key with it.

// The text stored under `key` in `section`; empty when there is no such line.
std::optional<QString> IniValue(const QByteArray& file, const QString& section, const QString& key);

// `file` with `key` in `section` holding `value`. An existing line of the key keeps its key as
// written and gets the new value up to its line end; a new key goes after the last line of the
// last such section, and a new section at the end of the file. New lines end as the file's first
// line does (LF, CR LF or CR).
QByteArray WithIniValue(const QByteArray& file, const QString& section, const QString& key,
                        const QString& value);
