#include "state/IniEscapes.h"

namespace {

qsizetype SkipBlanks(const QByteArray& text, qsizetype at) {
    while (at < text.size() && IsIniBlank(text.at(at))) {
        ++at;
    }
    return at;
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

// The character an escape letter stands for: "\n" is a line feed, "\\" a backslash; 0 for a
// letter without a meaning.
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
    case '"':
    case '?':
    case '\'':
    case '\\':
        return letter;
    default:
        return 0;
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
    // Blanks after this many bytes are taken off the end of a value that has no quotes and does
    // not end inside an escape.
    qsizetype keep = 0;
    bool chopBlanks = true;
    bool quoted = false;
    qsizetype i = SkipBlanks(raw, 0);
    const auto appendUnit = [&bytes](uint unit) {
        bytes += QString(QChar(static_cast<char16_t>(unit))).toUtf8();
    };
    while (i < raw.size()) {
        const char c = raw.at(i++);
        if (c == '"') {
            quoted = !quoted;
            chopBlanks = false;
            if (!quoted) {
                i = SkipBlanks(raw, i);
            }
            continue;
        }
        if (c == '\\') {
            // A value that ends inside an escape keeps its blanks, as QSettings reads it.
            if (i >= raw.size() || (raw.at(i) == 'x' && i + 1 >= raw.size())) {
                chopBlanks = false;
                break;
            }
            const char letter = raw.at(i++);
            if (letter == 'x') {
                // "\x" without a digit stands for nothing.
                if (IsHexDigit(static_cast<uchar>(raw.at(i)))) {
                    uint unit = 0;
                    while (i < raw.size() && IsHexDigit(static_cast<uchar>(raw.at(i)))) {
                        unit = (unit << 4 | static_cast<uint>(DigitValue(raw.at(i++)))) & 0xFFFF;
                    }
                    appendUnit(unit);
                }
            } else if (letter >= '0' && letter <= '7') {
                uint unit = static_cast<uint>(letter - '0');
                while (i < raw.size() && raw.at(i) >= '0' && raw.at(i) <= '7') {
                    unit = (unit << 3 | static_cast<uint>(raw.at(i++) - '0')) & 0xFFFF;
                }
                appendUnit(unit);
            } else if (IsIniLineEnd(letter)) {
                // The value goes on after the line end; CR LF and LF CR are one line end.
                if (i < raw.size() && IsIniLineEnd(raw.at(i)) && raw.at(i) != letter) {
                    ++i;
                }
            } else if (const char character = EscapedCharacter(letter)) {
                bytes += character;
            }
            keep = bytes.size();
            continue;
        }
        bytes += c;
        if (!IsIniBlank(c)) {
            keep = bytes.size();
        }
    }
    if (chopBlanks) {
        bytes.truncate(keep);
    }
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

QString IniUnescapedName(QByteArrayView name) {
    const QString text = QString::fromUtf8(name);
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i + 1 == text.size()) {
            out += c;
            ++i;
            continue;
        }
        const bool wide = text.at(i + 1) == u'U';
        const qsizetype first = i + (wide ? 2 : 1);
        const qsizetype digits = wide ? 4 : 2;
        bool ok = false;
        // Read as QSettings reads it, with QString's number reading (which also takes blanks, a
        // '+' and "0x" among the digits).
        const ushort code =
            first + digits <= text.size() ? text.sliced(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}
