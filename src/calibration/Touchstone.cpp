#include "calibration/Touchstone.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

enum class PairFormat { RealImaginary, MagnitudeAngle, DbAngle };

constexpr int NumbersPerPoint = 9;
constexpr int NumbersPerNoiseLine = 5;

QString Line(int line) {
    return QStringLiteral("line %1: ").arg(line);
}

QString Hz(double frequencyHz) {
    return QString::number(frequencyHz, 'g', 12) + QStringLiteral(" Hz");
}

// A word of the file as a message quotes it, cut short if long.
QString Quoted(QByteArrayView word) {
    constexpr qsizetype Longest = 40;
    return QLatin1Char('"') + QString::fromUtf8(word.first(std::min(word.size(), Longest))) +
           (word.size() > Longest ? QStringLiteral("…\"") : QStringLiteral("\""));
}

// Why a frequency cannot be one; empty when it can.
QString FrequencyFault(double frequencyHz) {
    if (!std::isfinite(frequencyHz)) {
        return QStringLiteral("the frequency is out of range");
    }
    if (frequencyHz < 0.0) {
        return QStringLiteral("the frequency %1 is below 0 Hz").arg(Hz(frequencyHz));
    }
    return QString();
}

// A number as Touchstone writes it: optional sign, digits with an optional point, optional
// exponent; always "." whatever the locale.
std::optional<double> ParseNumber(QByteArrayView token) {
    if (token.startsWith('+')) {
        token = token.sliced(1);
        if (token.startsWith('-') || token.startsWith('+')) {
            return std::nullopt;
        }
    }
    double value = 0.0;
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The words of a line, comment removed.
QList<QByteArrayView> Words(QByteArrayView line) {
    const qsizetype comment = line.indexOf('!');
    if (comment >= 0) {
        line = line.first(comment);
    }
    QList<QByteArrayView> words;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        const qsizetype start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        if (i > start) {
            words.append(line.sliced(start, i - start));
        }
    }
    return words;
}

// A parameter's magnitude in dB, 20 log10 |x|, from its pair; empty when the pair is no such
// value (a negative magnitude).
std::optional<double> PairDb(PairFormat format, double first, double second) {
    switch (format) {
    case PairFormat::RealImaginary:
        return 20.0 * std::log10(std::hypot(first, second));
    case PairFormat::MagnitudeAngle:
        if (first < 0.0) {
            return std::nullopt;
        }
        return 20.0 * std::log10(first);
    case PairFormat::DbAngle:
        return first;
    }
    return std::nullopt;
}

class TouchstoneParser {
public:
    explicit TouchstoneParser(TouchstoneRead& read) : read_(read) {}

    // False, with the reason filled in, when the line spoils the file.
    bool Take(QByteArrayView text, int line);
    bool Finish();

private:
    bool TakeOptions(const QList<QByteArrayView>& words, int line);
    bool TakeNoise(const std::vector<double>& numbers, int line);
    bool TakePoint(int line);
    bool Fail(int line, const QString& why) {
        read_.error = Line(line) + why;
        return false;
    }

    TouchstoneRead& read_;
    double unitHz_ = 1e9;
    PairFormat format_ = PairFormat::MagnitudeAngle;
    bool optionsSeen_ = false;
    bool dataSeen_ = false;
    bool inNoise_ = false;
    std::optional<double> lastNoiseHz_;
    std::array<double, NumbersPerPoint> pending_{};
    int pendingCount_ = 0;
    int pendingLine_ = 0;
};

bool TouchstoneParser::Take(QByteArrayView text, int line) {
    const QList<QByteArrayView> words = Words(text);
    if (words.isEmpty()) {
        return true;
    }
    if (words.first().startsWith('#')) {
        if (dataSeen_) {
            return Fail(line, QStringLiteral("the option line comes after the data"));
        }
        if (optionsSeen_) {
            return true;
        }
        optionsSeen_ = true;
        return TakeOptions(words, line);
    }
    if (words.first().startsWith('[')) {
        return Fail(line, QStringLiteral("%1 is a keyword of Touchstone version 2, which is not "
                                         "read; save the file as version 1")
                              .arg(Quoted(words.first())));
    }
    dataSeen_ = true;
    std::vector<double> numbers;
    numbers.reserve(static_cast<size_t>(words.size()));
    for (const QByteArrayView word : words) {
        const std::optional<double> number = ParseNumber(word);
        if (!number || !std::isfinite(*number)) {
            return Fail(line, QStringLiteral("%1 is not a finite number").arg(Quoted(word)));
        }
        numbers.push_back(*number);
    }
    if (inNoise_) {
        return TakeNoise(numbers, line);
    }
    if (pendingCount_ == 0) {
        const double frequencyHz = numbers.front() * unitHz_;
        if (const QString wrong = FrequencyFault(frequencyHz); !wrong.isEmpty()) {
            return Fail(line, wrong);
        }
        if (!read_.points.empty() && frequencyHz <= read_.points.back().frequencyHz) {
            if (numbers.size() == NumbersPerNoiseLine) {
                inNoise_ = true;
                return TakeNoise(numbers, line);
            }
            return Fail(line, QStringLiteral("the frequency %1 does not rise above %2")
                                  .arg(Hz(frequencyHz), Hz(read_.points.back().frequencyHz)));
        }
        pendingLine_ = line;
    }
    const int total = pendingCount_ + static_cast<int>(numbers.size());
    if (total > NumbersPerPoint) {
        return Fail(line, pendingLine_ == line
                              ? QStringLiteral("%1 numbers; a frequency of a two-port has %2")
                                    .arg(numbers.size())
                                    .arg(NumbersPerPoint)
                              : QStringLiteral("the frequency begun on line %1 takes %2 numbers, "
                                               "this line would bring it to %3")
                                    .arg(pendingLine_)
                                    .arg(NumbersPerPoint)
                                    .arg(total));
    }
    for (const double number : numbers) {
        pending_.at(static_cast<size_t>(pendingCount_++)) = number;
    }
    return pendingCount_ < NumbersPerPoint || TakePoint(line);
}

bool TouchstoneParser::TakeOptions(const QList<QByteArrayView>& words, int line) {
    for (qsizetype i = 0; i < words.size(); ++i) {
        // "#" may stand apart or lead the first option, as in "#GHz".
        const QByteArray word = (i == 0 ? words[i].sliced(1) : words[i]).toByteArray().toUpper();
        if (word.isEmpty()) {
            continue;
        }
        if (word == "HZ" || word == "KHZ" || word == "MHZ" || word == "GHZ") {
            unitHz_ = word == "HZ" ? 1.0 : word == "KHZ" ? 1e3 : word == "MHZ" ? 1e6 : 1e9;
        } else if (word == "S") {
            continue;
        } else if (word == "Y" || word == "Z" || word == "H" || word == "G") {
            return Fail(line, QStringLiteral("the file holds %1 parameters; only S parameters are "
                                             "read")
                                  .arg(QString::fromLatin1(word)));
        } else if (word == "RI" || word == "MA" || word == "DB") {
            format_ = word == "RI"   ? PairFormat::RealImaginary
                      : word == "MA" ? PairFormat::MagnitudeAngle
                                     : PairFormat::DbAngle;
        } else if (word == "R") {
            const std::optional<double> ohms =
                i + 1 < words.size() ? ParseNumber(words[i + 1]) : std::nullopt;
            if (!ohms || !std::isfinite(*ohms) || *ohms <= 0.0) {
                return Fail(line, QStringLiteral("R is not followed by a resistance above 0"));
            }
            read_.referenceOhms = *ohms;
            ++i;
        } else {
            return Fail(line,
                        QStringLiteral("%1 is no option of a Touchstone file").arg(Quoted(word)));
        }
    }
    return true;
}

bool TouchstoneParser::TakeNoise(const std::vector<double>& numbers, int line) {
    if (numbers.size() != NumbersPerNoiseLine) {
        return Fail(line, QStringLiteral("%1 numbers in the noise data; each line there has %2")
                              .arg(numbers.size())
                              .arg(NumbersPerNoiseLine));
    }
    const double frequencyHz = numbers.front() * unitHz_;
    if (const QString wrong = FrequencyFault(frequencyHz); !wrong.isEmpty()) {
        return Fail(line, wrong);
    }
    if (lastNoiseHz_ && frequencyHz <= *lastNoiseHz_) {
        return Fail(
            line,
            QStringLiteral("the noise data's frequency %1 does not rise").arg(Hz(frequencyHz)));
    }
    lastNoiseHz_ = frequencyHz;
    return true;
}

bool TouchstoneParser::TakePoint(int line) {
    pendingCount_ = 0;
    if (read_.points.size() >= static_cast<size_t>(TouchstoneMaxPoints)) {
        return Fail(line, QStringLiteral("more than %1 frequencies").arg(TouchstoneMaxPoints));
    }
    // S11, S21, S12 and S22, in the order of the file.
    std::array<double, 4> db{};
    for (size_t k = 0; k < db.size(); ++k) {
        const std::optional<double> value =
            PairDb(format_, pending_[1 + 2 * k], pending_[2 + 2 * k]);
        if (!value) {
            return Fail(pendingLine_, QStringLiteral("a magnitude is below 0"));
        }
        db[k] = *value;
    }
    TouchstonePoint point;
    point.frequencyHz = pending_[0] * unitHz_;
    point.s21Db = db[1];
    point.returnLossDb = -db[0];
    if (!std::isfinite(point.s21Db)) {
        return Fail(pendingLine_, QStringLiteral("|S21| at %1 is %2: no loss follows from it")
                                      .arg(Hz(point.frequencyHz),
                                           point.s21Db < 0.0 ? QStringLiteral("0")
                                                             : QStringLiteral("out of range")));
    }
    // A perfect match has an infinite return loss; a reflection out of range has none.
    if (std::isnan(point.returnLossDb) ||
        point.returnLossDb == -std::numeric_limits<double>::infinity()) {
        return Fail(pendingLine_,
                    QStringLiteral("|S11| at %1 is out of range").arg(Hz(point.frequencyHz)));
    }
    read_.points.push_back(point);
    return true;
}

bool TouchstoneParser::Finish() {
    if (pendingCount_ > 0) {
        read_.error = Line(pendingLine_) +
                      QStringLiteral("the file ends after %1 of this frequency's %2 numbers")
                          .arg(pendingCount_)
                          .arg(NumbersPerPoint);
        return false;
    }
    if (read_.points.empty()) {
        read_.error = QStringLiteral("the file holds no frequencies");
        return false;
    }
    return true;
}

TouchstoneRead Failed(const QString& why) {
    TouchstoneRead read;
    read.error = why;
    return read;
}

} // namespace

TouchstoneRead ReadTouchstone(const QString& path) {
    const QFileInfo info(path);
    if (!info.fileName().endsWith(QStringLiteral(".s2p"), Qt::CaseInsensitive)) {
        return Failed(QStringLiteral("only two-port files (.s2p) are read"));
    }
    if (info.exists() && !info.isFile()) {
        return Failed(QStringLiteral("it is not a regular file"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Failed(file.errorString());
    }
    return ReadTouchstone(file);
}

TouchstoneRead ReadTouchstone(QIODevice& device) {
    const QString tooLarge =
        QStringLiteral("the file is larger than %1 MiB").arg(TouchstoneMaxBytes / (1024 * 1024));
    if (!device.isSequential() && device.size() - device.pos() > TouchstoneMaxBytes) {
        return Failed(tooLarge);
    }
    TouchstoneRead read;
    TouchstoneParser parser(read);
    qint64 bytesRead = 0;
    int line = 0;
    // One buffer for every line, with room for one byte more than a line may have, to tell a
    // line too long, and the terminating zero.
    std::vector<char> buffer(TouchstoneMaxLineLength + 2);
    while (!device.atEnd()) {
        const qint64 size = device.readLine(buffer.data(), static_cast<qint64>(buffer.size()));
        if (size < 0) {
            return Failed(device.errorString());
        }
        ++line;
        bytesRead += size;
        if (bytesRead > TouchstoneMaxBytes) {
            return Failed(tooLarge);
        }
        if (size > TouchstoneMaxLineLength) {
            return Failed(Line(line) +
                          QStringLiteral("longer than %1 characters").arg(TouchstoneMaxLineLength));
        }
        const QByteArrayView text(buffer.data(), size);
        if (!parser.Take(text, line)) {
            read.points.clear();
            return read;
        }
    }
    if (!parser.Finish()) {
        read.points.clear();
    }
    return read;
}
