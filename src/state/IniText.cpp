#include "state/IniText.h"

#include <QByteArrayView>
#include <QList>

namespace {

// One line of the file: its text runs from begin to end; the line ending (LF or CR LF, none on
// a last line cut short) runs from end to next.
struct Line {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

QList<Line> Lines(const QByteArray& file) {
    QList<Line> lines;
    qsizetype begin = 0;
    while (begin < file.size()) {
        const qsizetype lf = file.indexOf('\n', begin);
        Line line;
        line.begin = begin;
        line.next = lf < 0 ? file.size() : lf + 1;
        line.end = lf < 0 ? file.size() : (lf > begin && file.at(lf - 1) == '\r' ? lf - 1 : lf);
        lines.append(line);
        begin = line.next;
    }
    return lines;
}

QByteArrayView Text(const QByteArray& file, const Line& line) {
    return QByteArrayView(file).sliced(line.begin, line.end - line.begin);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView TrimBlanks(QByteArrayView text) {
    while (!text.isEmpty() && IsBlank(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && IsBlank(text.back())) {
        text.chop(1);
    }
    return text;
}

// What a line of the file is.
struct Parsed {
    enum Kind { Other, Header, Key } kind = Other;
    // A header's section name (only when its ']' is there) or a key line's key.
    QByteArrayView name;
    bool closedHeader = false;
    // After the '=' of a key line.
    QByteArrayView value;
};

Parsed Parse(QByteArrayView text) {
    Parsed parsed;
    const QByteArrayView trimmed = TrimBlanks(text);
    if (trimmed.isEmpty() || trimmed.front() == ';' || trimmed.front() == '#') {
        return parsed;
    }
    if (trimmed.front() == '[') {
        parsed.kind = Parsed::Header;
        const qsizetype close = trimmed.indexOf(']');
        parsed.closedHeader = close > 0;
        if (parsed.closedHeader) {
            parsed.name = trimmed.sliced(1, close - 1);
        }
        return parsed;
    }
    const qsizetype equals = trimmed.indexOf('=');
    if (equals < 0) {
        return parsed;
    }
    parsed.kind = Parsed::Key;
    parsed.name = TrimBlanks(trimmed.first(equals));
    parsed.value = trimmed.sliced(equals + 1);
    return parsed;
}

// Where a key stands in the file: its line, and the last non-blank line of its section (the
// header when the section holds nothing); -1 for none.
struct Place {
    qsizetype keyLine = -1;
    qsizetype sectionEnd = -1;
};

Place Find(const QByteArray& file, const QList<Line>& lines, const QByteArray& section,
           const QByteArray& key) {
    Place place;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView text = Text(file, lines.at(i));
        const Parsed parsed = Parse(text);
        if (parsed.kind == Parsed::Header) {
            inSection = parsed.closedHeader && parsed.name == section;
            if (inSection) {
                place.sectionEnd = i;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (!TrimBlanks(text).isEmpty()) {
            place.sectionEnd = i;
        }
        if (parsed.kind == Parsed::Key && parsed.name == key) {
            place.keyLine = i;
        }
    }
    return place;
}

QByteArray LineEnding(const QByteArray& file) {
    const qsizetype lf = file.indexOf('\n');
    return lf > 0 && file.at(lf - 1) == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

bool IsHexDigit(char16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

char ControlEscape(char16_t c) {
    switch (c) {
    case '\a':
        return 'a';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    case '\v':
        return 'v';
    default:
        return 0;
    }
}

// The character an escape letter stands for: "\n" is a line feed, "\\" a backslash; a letter
// without a meaning of its own stands for itself.
char EscapedCharacter(char letter) {
    switch (letter) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    default:
        return letter;
    }
}

} // namespace

QByteArray IniEscaped(const QString& value) {
    const QString text = value.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + value : value;
    QByteArray out;
    QString plain;
    const auto flushPlain = [&out, &plain] {
        out += plain.toUtf8();
        plain.clear();
    };
    bool needsQuotes = false;
    // After a numeric escape a following hex digit would be read as part of it.
    bool escapeNextHexDigit = false;
    for (const QChar qch : text) {
        const char16_t ch = qch.unicode();
        if (ch == ';' || ch == ',' || ch == '=') {
            needsQuotes = true;
        }
        if (escapeNextHexDigit && IsHexDigit(ch)) {
            flushPlain();
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextHexDigit = false;
        if (ch == 0) {
            flushPlain();
            out += "\\0";
            escapeNextHexDigit = true;
        } else if (const char letter = ControlEscape(ch)) {
            flushPlain();
            out += '\\';
            out += letter;
        } else if (ch == '"' || ch == '\\') {
            flushPlain();
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch <= 0x1F) {
            flushPlain();
            out += "\\x" + QByteArray::number(ch, 16);
            escapeNextHexDigit = true;
        } else {
            plain += qch;
        }
    }
    flushPlain();
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' ')) {
        out = '"' + out + '"';
    }
    return out;
}

QString IniUnescaped(const QByteArray& raw) {
    QByteArray bytes;
    // Bytes up to here stay when the value ends; blanks after it, outside quotes, do not.
    qsizetype keep = 0;
    bool quoted = false;
    qsizetype i = 0;
    while (i < raw.size() && IsBlank(raw.at(i))) {
        ++i;
    }
    const auto appendUnit = [&bytes](uint unit) {
        bytes += QString(QChar(static_cast<char16_t>(unit))).toUtf8();
    };
    while (i < raw.size()) {
        const char c = raw.at(i++);
        if (c == '"') {
            quoted = !quoted;
            keep = bytes.size();
            continue;
        }
        if (c == ';' && !quoted) {
            break;
        }
        if (c == '\\') {
            if (i >= raw.size()) {
                break;
            }
            const char letter = raw.at(i++);
            if (letter == 'x') {
                uint unit = 0;
                while (i < raw.size() && IsHexDigit(static_cast<uchar>(raw.at(i)))) {
                    unit = (unit << 4 | static_cast<uint>(DigitValue(raw.at(i++)))) & 0xFFFF;
                }
                appendUnit(unit);
            } else if (letter >= '0' && letter <= '7') {
                uint unit = static_cast<uint>(letter - '0');
                while (i < raw.size() && raw.at(i) >= '0' && raw.at(i) <= '7') {
                    unit = (unit << 3 | static_cast<uint>(raw.at(i++) - '0')) & 0xFFFF;
                }
                appendUnit(unit);
            } else {
                bytes += EscapedCharacter(letter);
            }
            keep = bytes.size();
            continue;
        }
        bytes += c;
        if (quoted || !IsBlank(c)) {
            keep = bytes.size();
        }
    }
    bytes.truncate(keep);
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QLatin1StringView("@@"))) {
        text.remove(0, 1);
    } else if (text.endsWith(QLatin1Char(')'))) {
        // How QSettings marks a byte array, and a text that holds a NUL character.
        for (const QLatin1StringView mark :
             {QLatin1StringView("@ByteArray("), QLatin1StringView("@String(")}) {
            if (text.startsWith(mark)) {
                return text.mid(mark.size(), text.size() - mark.size() - 1);
            }
        }
    }
    return text;
}

std::optional<QString> IniValue(const QByteArray& file, const QString& section,
                                const QString& key) {
    const QList<Line> lines = Lines(file);
    const Place place = Find(file, lines, section.toUtf8(), key.toUtf8());
    if (place.keyLine < 0) {
        return std::nullopt;
    }
    return IniUnescaped(Parse(Text(file, lines.at(place.keyLine))).value.toByteArray());
}

QByteArray WithIniValue(const QByteArray& file, const QString& section, const QString& key,
                        const QString& value) {
    const QList<Line> lines = Lines(file);
    const Place place = Find(file, lines, section.toUtf8(), key.toUtf8());
    const QByteArray eol = LineEnding(file);
    const QByteArray keyLine = key.toUtf8() + '=' + IniEscaped(value);
    if (place.keyLine >= 0) {
        const Line& line = lines.at(place.keyLine);
        return file.left(line.begin) + keyLine + file.mid(line.end);
    }
    if (place.sectionEnd >= 0) {
        const Line& line = lines.at(place.sectionEnd);
        const QByteArray ending = line.next == line.end ? eol : QByteArray();
        return file.left(line.next) + ending + keyLine + eol + file.mid(line.next);
    }
    QByteArray out = file;
    if (!out.isEmpty() && !out.endsWith('\n')) {
        out += eol;
    }
    // A blank line between sections, as QSettings leaves one.
    if (!out.isEmpty() && !out.endsWith(eol + eol)) {
        out += eol;
    }
    out += '[' + section.toUtf8() + ']' + eol + keyLine + eol;
    return out;
}
