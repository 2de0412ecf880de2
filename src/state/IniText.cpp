#include "state/IniText.h"

#include "state/IniEscapes.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>

namespace {

// Where the text starts: QSettings skips a UTF-8 byte-order mark at the very start of the file.
qsizetype TextStart(const QByteArray& file) {
    return file.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

// One line of the file, with the lines it continues on: its text runs from begin to textEnd, a
// comment from there to end, and its line ending (LF, CR LF or CR; none on a last line cut
// short) from end to next.
struct Line {
    qsizetype begin = 0;
    qsizetype textEnd = 0;
    qsizetype end = 0;
    qsizetype next = 0;
    // The first '=' outside quotes; -1 for none.
    qsizetype equals = -1;
    // The file ends in an escape that a line ending written after it would take part in.
    bool openEscape = false;
};

Line ReadLine(const QByteArray& file, qsizetype begin) {
    Line line;
    line.begin = begin;
    bool quoted = false;
    qsizetype i = begin;
    while (i < file.size() && !IsIniLineEnd(file.at(i)) && (quoted || file.at(i) != ';')) {
        const char c = file.at(i++);
        if (c == '\\') {
            // An escaped line end continues the line; CR LF and LF CR are one line end.
            const bool pair = i + 1 < file.size() && IsIniLineEnd(file.at(i)) &&
                              IsIniLineEnd(file.at(i + 1)) && file.at(i) != file.at(i + 1);
            line.openEscape =
                i == file.size() || (!pair && i + 1 == file.size() && IsIniLineEnd(file.at(i)));
            i = std::min(file.size(), i + (pair ? 2 : 1));
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '=' && !quoted && line.equals < 0) {
            line.equals = i - 1;
        }
    }
    line.textEnd = i;
    // A comment continues on no other line.
    while (i < file.size() && !IsIniLineEnd(file.at(i))) {
        ++i;
    }
    line.end = i;
    const bool crlf = i + 1 < file.size() && file.at(i) == '\r' && file.at(i + 1) == '\n';
    line.next = std::min(file.size(), i + (crlf ? 2 : 1));
    return line;
}

QList<Line> Lines(const QByteArray& file) {
    QList<Line> lines;
    qsizetype begin = TextStart(file);
    while (begin < file.size()) {
        lines.append(ReadLine(file, begin));
        begin = lines.back().next;
    }
    return lines;
}

QByteArrayView Sliced(const QByteArray& file, qsizetype begin, qsizetype end) {
    return QByteArrayView(file).sliced(begin, end - begin);
}

bool IsBlankLine(const QByteArray& file, const Line& line) {
    const QByteArrayView text = Sliced(file, line.begin, line.end);
    return std::all_of(text.begin(), text.end(), IsIniBlank);
}

// What a line of the file is.
struct Parsed {
    enum Kind { Other, Header, Key } kind = Other;
    // A header's section name or a key line's key, unescaped.
    QString name;
};

Parsed Parse(const QByteArray& file, const Line& line) {
    Parsed parsed;
    QByteArrayView text = Sliced(file, line.begin, line.textEnd);
    while (!text.isEmpty() && IsIniBlank(text.front())) {
        text = text.sliced(1);
    }
    if (text.startsWith('[')) {
        // QSettings takes a header without its ']' up to the line's end.
        const qsizetype close = text.indexOf(']');
        const QByteArrayView name = close < 0 ? text.sliced(1) : text.sliced(1, close - 1);
        parsed.kind = Parsed::Header;
        parsed.name = IniUnescapedName(name.trimmed());
    } else if (line.equals >= 0) {
        parsed.kind = Parsed::Key;
        parsed.name = IniUnescapedName(Sliced(file, line.begin, line.equals).trimmed());
    }
    return parsed;
}

// Where a key stands in the file: its line, and the last non-blank line of its section (the
// header when the section holds nothing); -1 for none. A section named more than once in the
// file is one section, as QSettings reads it.
struct Place {
    qsizetype keyLine = -1;
    qsizetype sectionEnd = -1;
};

Place Find(const QByteArray& file, const QList<Line>& lines, const QString& section,
           const QString& key) {
    Place place;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Parsed parsed = Parse(file, lines.at(i));
        if (parsed.kind == Parsed::Header) {
            inSection = parsed.name == section;
            if (inSection) {
                place.sectionEnd = i;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (!IsBlankLine(file, lines.at(i))) {
            place.sectionEnd = i;
        }
        if (parsed.kind == Parsed::Key && parsed.name == key) {
            place.keyLine = i;
        }
    }
    return place;
}

QByteArray LineEnding(const QByteArray& file, const QList<Line>& lines) {
    for (const Line& line : lines) {
        if (line.next > line.end) {
            return file.mid(line.end, line.next - line.end);
        }
    }
    return QByteArrayLiteral("\n");
}

// What ends `line` before a line is written after it: nothing when it has its line ending; after
// an open escape, a second one, as the first only continues the line.
QByteArray EndOf(const Line& line, const QByteArray& eol) {
    if (line.next > line.end) {
        return QByteArray();
    }
    return line.openEscape ? eol + eol : eol;
}

} // namespace

std::optional<QString> IniValue(const QByteArray& file, const QString& section,
                                const QString& key) {
    const QList<Line> lines = Lines(file);
    const Place place = Find(file, lines, section, key);
    if (place.keyLine < 0) {
        return std::nullopt;
    }
    const Line& line = lines.at(place.keyLine);
    return IniUnescaped(Sliced(file, line.equals + 1, line.textEnd).toByteArray());
}

QByteArray WithIniValue(const QByteArray& file, const QString& section, const QString& key,
                        const QString& value) {
    const QList<Line> lines = Lines(file);
    const Place place = Find(file, lines, section, key);
    const QByteArray eol = LineEnding(file, lines);
    if (place.keyLine >= 0) {
        // The key stays as written, with the blanks around its '='.
        const Line& line = lines.at(place.keyLine);
        qsizetype valueBegin = line.equals + 1;
        while (valueBegin < line.textEnd && IsIniBlank(file.at(valueBegin))) {
            ++valueBegin;
        }
        return file.left(valueBegin) + IniEscaped(value) + file.mid(line.end);
    }
    const QByteArray keyLine = key.toUtf8() + '=' + IniEscaped(value);
    if (place.sectionEnd >= 0) {
        const Line& line = lines.at(place.sectionEnd);
        return file.left(line.next) + EndOf(line, eol) + keyLine + eol + file.mid(line.next);
    }
    QByteArray out = file;
    if (!lines.isEmpty()) {
        out += EndOf(lines.back(), eol);
        // A blank line between sections, as QSettings leaves one.
        if (!IsBlankLine(file, lines.back())) {
            out += eol;
        }
    }
    out += '[' + section.toUtf8() + ']' + eol + keyLine + eol;
    return out;
}
