#include "calibration/Touchstone.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using Points = std::vector<TouchstonePoint>;
Q_DECLARE_METATYPE(Points)

namespace {

constexpr double Infinite = std::numeric_limits<double>::infinity();
// 20 log10(0.5) and 20 log10(0.1).
constexpr double HalfDb = -6.020599913279624;

TouchstoneRead ReadText(const QByteArray& text) {
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadTouchstone(buffer);
}

bool Near(double actual, double expected) {
    if (std::isinf(expected)) {
        return actual == expected;
    }
    return std::abs(actual - expected) < 1e-9;
}

QString Describe(const Points& points) {
    QStringList parts;
    for (const TouchstonePoint& p : points) {
        parts << QStringLiteral("(%1 Hz, S21 %2 dB, RL %3 dB)")
                     .arg(p.frequencyHz, 0, 'g', 12)
                     .arg(p.s21Db, 0, 'g', 12)
                     .arg(p.returnLossDb, 0, 'g', 12);
    }
    return parts.join(QStringLiteral(", "));
}

// Bytes that come as a stream, as from a pipe: their size is not known before they are read.
class ByteStream : public QIODevice {
public:
    explicit ByteStream(const QByteArray& bytes) : bytes_(bytes) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return bytes_.size() - next_ + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 size = std::min(maxSize, bytes_.size() - next_);
        std::memcpy(data, bytes_.constData() + next_, static_cast<size_t>(size));
        next_ += size;
        return size;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 next_ = 0;
};

// One frequency per line, 0.5 dB of loss each, from 1 MHz up.
QByteArray ManyPoints(int count) {
    QByteArray text = "# MHz S DB R 50\n";
    text.reserve(count * 40);
    for (int i = 1; i <= count; ++i) {
        text += QByteArray::number(i) + " -30 0 -0.5 0 -0.5 0 -30 0\n";
    }
    return text;
}

} // namespace

// Two-port Touchstone files: the option line, the three pair formats, comments, continued lines,
// the noise block, and every way a file is refused.
class TestTouchstone : public QObject {
    Q_OBJECT
private slots:
    void reads_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Points>("points");
        QTest::addColumn<double>("referenceOhms");

        QTest::newRow("magnitude and angle")
            << QByteArray("# MHz S MA R 50\n100 0.1 0 0.5 -10 0.5 -10 0.1 0\n")
            << Points{{1e8, HalfDb, 20.0}} << 50.0;
        // |0.06 + 0.08j| = 0.1 and |0.3 + 0.4j| = 0.5.
        QTest::newRow("real and imaginary")
            << QByteArray("# Hz S RI\n1000 0.06 0.08 0.3 0.4 0.3 0.4 0 0\n")
            << Points{{1000.0, HalfDb, 20.0}} << 50.0;
        QTest::newRow("dB and angle, 75 ohms")
            << QByteArray("# kHz S DB R 75\n1 -20 0 -3 45 -3 45 -20 0\n2.5 -18 0 -3.5 90 -3.5 "
                          "90 -18 0\n")
            << Points{{1e3, -3.0, 20.0}, {2.5e3, -3.5, 18.0}} << 75.0;
        QTest::newRow("no option line: GHz, MA")
            << QByteArray("1 0.1 0 0.5 0 0.5 0 0.1 0\n") << Points{{1e9, HalfDb, 20.0}} << 50.0;
        QTest::newRow("fields missing from the option line")
            << QByteArray("# DB\n1 -20 0 -3 0 -3 0 -20 0\n") << Points{{1e9, -3.0, 20.0}} << 50.0;
        QTest::newRow("any order and letter case, # joined")
            << QByteArray("#r 25 db s mhz\n100 -20 0 -3 0 -3 0 -20 0\n")
            << Points{{1e8, -3.0, 20.0}} << 25.0;
        QTest::newRow("comments anywhere, CR LF")
            << QByteArray("! cable, 2 m\r\n# MHz S DB R 50 ! measured\r\n! first point\r\n100 "
                          "-20 0 -1 0 -1 0 -20 0 ! here\r\n\r\n   \r\n200 -19 0 -1.5 0 -1.5 0 "
                          "-19 0\r\n")
            << Points{{1e8, -1.0, 20.0}, {2e8, -1.5, 19.0}} << 50.0;
        QTest::newRow("a frequency continued on the next lines")
            << QByteArray("# MHz S DB\n100 -20 0\n  -1 0 -1 0\n  -20 0\n200 -19 0 -2 0\n -2 0 -19 "
                          "0\n")
            << Points{{1e8, -1.0, 20.0}, {2e8, -2.0, 19.0}} << 50.0;
        QTest::newRow("only the first option line counts")
            << QByteArray("# MHz S DB\n# Hz S RI R 10\n100 -20 0 -1 0 -1 0 -20 0\n")
            << Points{{1e8, -1.0, 20.0}} << 50.0;
        QTest::newRow("signs, exponents, a frequency of 0 Hz")
            << QByteArray("# Hz S DB\n0 -2e1 0 +.5E0 0 -1 0 -20 0\n1.5e+3 -20 -0 -1. 0 -1 0 "
                          "-20 0\n")
            << Points{{0.0, 0.5, 20.0}, {1500.0, -1.0, 20.0}} << 50.0;
        QTest::newRow("a perfect match, an amplifier's gain")
            << QByteArray("# GHz S MA\n2 0 0 10 180 0.01 0 0.2 0\n")
            << Points{{2e9, 20.0, Infinite}} << 50.0;
        QTest::newRow("the noise block is dropped")
            << QByteArray("# GHz S MA R 50\n1 0.1 0 2 0 0.1 0 0.1 0\n2 0.1 0 2 0 0.1 0 0.1 0\n! "
                          "noise\n1 0.8 0.3 45 0.2\n1.5 0.9 0.3 50 0.2\n2 1.0 0.3 55 0.2\n")
            << Points{{1e9, 20.0 * std::log10(2.0), 20.0}, {2e9, 20.0 * std::log10(2.0), 20.0}}
            << 50.0;
    }
    void reads() {
        QFETCH(QByteArray, text);
        QFETCH(Points, points);
        QFETCH(double, referenceOhms);

        const TouchstoneRead read = ReadText(text);

        QVERIFY2(read.Ok(), qPrintable(read.error));
        QCOMPARE(read.referenceOhms, referenceOhms);
        bool same = read.points.size() == points.size();
        for (size_t i = 0; same && i < points.size(); ++i) {
            same = Near(read.points[i].frequencyHz, points[i].frequencyHz) &&
                   Near(read.points[i].s21Db, points[i].s21Db) &&
                   Near(read.points[i].returnLossDb, points[i].returnLossDb);
        }
        QVERIFY2(same, qPrintable(Describe(read.points) + QStringLiteral(" instead of ") +
                                  Describe(points)));
    }

    void refuses_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        const QByteArray point = "100 -20 0 -1 0 -1 0 -20 0\n";

        QTest::newRow("empty") << QByteArray() << "the file holds no frequencies";
        QTest::newRow("only comments and options")
            << QByteArray("! nothing\n# MHz S DB\n\n") << "the file holds no frequencies";
        QTest::newRow("same frequency twice")
            << "# MHz S DB\n" + point + point
            << "line 3: the frequency 100000000 Hz does not rise above 100000000 Hz";
        QTest::newRow("frequency falls, nine numbers")
            << QByteArray("# MHz S DB\n200 -20 0 -1 0 -1 0 -20 0\n") + point
            << "line 3: the frequency 100000000 Hz does not rise above 200000000 Hz";
        QTest::newRow("not a number") << QByteArray("# MHz S DB\n100 -20 0 -1,5 0 -1 0 -20 0\n")
                                      << "line 2: \"-1,5\" is not a finite number";
        QTest::newRow("nan") << QByteArray("# MHz S DB\n100 -20 0 nan 0 -1 0 -20 0\n")
                             << "line 2: \"nan\" is not a finite number";
        QTest::newRow("inf") << QByteArray("# MHz S DB\n100 -20 0 -1 0 -1 0 inf 0\n")
                             << "line 2: \"inf\" is not a finite number";
        QTest::newRow("beyond double") << QByteArray("# MHz S DB\n100 -20 0 -1 0 -1 0 1e999 0\n")
                                       << "line 2: \"1e999\" is not a finite number";
        QTest::newRow("two signs") << QByteArray("# MHz S DB\n100 -20 0 +-1 0 -1 0 -20 0\n")
                                   << "line 2: \"+-1\" is not a finite number";
        QTest::newRow("frequency out of range")
            << QByteArray("# GHz S DB\n1e300 -20 0 -1 0 -1 0 -20 0\n")
            << "line 2: the frequency is out of range";
        QTest::newRow("frequency below 0") << QByteArray("# MHz S DB\n-100 -20 0 -1 0 -1 0 -20 0\n")
                                           << "line 2: the frequency -100000000 Hz is below 0 Hz";
        QTest::newRow("ends inside a frequency")
            << QByteArray("# MHz S DB\n") + point + "200 -20 0 -1 0\n -1 0 -20\n"
            << "line 3: the file ends after 8 of this frequency's 9 numbers";
        QTest::newRow("ten numbers on a line")
            << QByteArray("# MHz S DB\n100 -20 0 -1 0 -1 0 -20 0 7\n")
            << "line 2: 10 numbers; a frequency of a two-port has 9";
        QTest::newRow("a continued line runs over")
            << QByteArray("# MHz S DB\n100 -20 0 -1 0\n-1 0 -20 0 5\n")
            << "line 3: the frequency begun on line 2 takes 9 numbers, this line would bring "
               "it to 10";
        QTest::newRow("Y parameters")
            << QByteArray("# MHz Y RI R 50\n") + point << "line 1: the file holds Y parameters";
        QTest::newRow("unknown option") << QByteArray("# MHz S XY R 50\n") + point
                                        << "line 1: \"XY\" is no option of a Touchstone file";
        QTest::newRow("R without resistance")
            << QByteArray("# MHz S DB R\n") + point
            << "line 1: R is not followed by a resistance above 0";
        QTest::newRow("R of 0") << QByteArray("# MHz S DB R 0\n") + point
                                << "line 1: R is not followed by a resistance above 0";
        QTest::newRow("option line after the data")
            << QByteArray("! a\n1 0.1 0 0.5 0 0.5 0 0.1 0\n# MHz S DB\n")
            << "line 3: the option line comes after the data";
        QTest::newRow("Touchstone 2") << QByteArray("[Version] 2.0\n# MHz S DB\n") + point
                                      << "line 1: \"[Version]\" is a keyword of Touchstone "
                                         "version 2";
        QTest::newRow("negative magnitude")
            << QByteArray("# MHz S MA\n100 0.1 0 0.5 0 0.5 0 -0.1 0\n")
            << "line 2: a magnitude is below 0";
        QTest::newRow("no transmission") << QByteArray("# MHz S RI\n100 0.1 0 0 0 0 0 0.1 0\n")
                                         << "line 2: |S21| at 100000000 Hz is 0";
        QTest::newRow("reflection beyond double")
            << QByteArray("# MHz S RI\n100 1.5e308 1.5e308 0.5 0 0.5 0 0.1 0\n")
            << "line 2: |S11| at 100000000 Hz is out of range";
        QTest::newRow("noise line of six numbers")
            << QByteArray("# MHz S DB\n") + point + "50 1 0.3 45 0.2 9\n"
            << "line 3: the frequency 50000000 Hz does not rise above 100000000 Hz";
        QTest::newRow("noise data falls")
            << QByteArray("# MHz S DB\n") + point + "50 1 0.3 45 0.2\n40 1 0.3 45 0.2\n"
            << "line 4: the noise data's frequency 40000000 Hz does not rise";
        QTest::newRow("noise data with a missing number")
            << QByteArray("# MHz S DB\n") + point + "50 1 0.3 45 0.2\n60 1 0.3 45\n"
            << "line 4: 4 numbers in the noise data; each line there has 5";
        QTest::newRow("a point past the limit")
            << ManyPoints(TouchstoneMaxPoints + 1)
            << QStringLiteral("line %1: more than %2 frequencies")
                   .arg(TouchstoneMaxPoints + 2)
                   .arg(TouchstoneMaxPoints);
        QTest::newRow("a line too long")
            << "# MHz S DB\n!" + QByteArray(TouchstoneMaxLineLength, 'x') + "\n" + point
            << QStringLiteral("line 2: longer than %1 characters").arg(TouchstoneMaxLineLength);
    }
    void refuses() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);

        const TouchstoneRead read = ReadText(text);

        QVERIFY2(read.error.startsWith(error), qPrintable(read.error));
        QVERIFY(read.points.empty());
    }

    // The limits themselves are still read.
    void readsUpToTheLimits() {
        const TouchstoneRead many = ReadText(ManyPoints(TouchstoneMaxPoints));
        QVERIFY2(many.Ok(), qPrintable(many.error));
        QCOMPARE(many.points.size(), size_t(TouchstoneMaxPoints));
        QCOMPARE(many.points.back().frequencyHz, TouchstoneMaxPoints * 1e6);
        QCOMPARE(many.points.back().s21Db, -0.5);

        // The longest line, with its line end.
        const QByteArray comment = "!" + QByteArray(TouchstoneMaxLineLength - 2, 'x') + "\n";
        const TouchstoneRead longLine =
            ReadText("# MHz S DB\n" + comment + "100 -20 0 -1 0 -1 0 -20 0\n");
        QVERIFY2(longLine.Ok(), qPrintable(longLine.error));
    }

    void refusesAFileTooLarge_data() {
        QTest::addColumn<bool>("sequential");
        QTest::newRow("size known") << false;
        QTest::newRow("a stream") << true;
    }
    void refusesAFileTooLarge() {
        QFETCH(bool, sequential);
        QByteArray line = "!" + QByteArray(1022, ' ') + "\n";
        QByteArray bytes = "# MHz S DB\n100 -20 0 -1 0 -1 0 -20 0\n";
        while (bytes.size() <= TouchstoneMaxBytes) {
            bytes += line;
        }
        QBuffer plain(&bytes);
        ByteStream stream(bytes);
        QIODevice& device = sequential ? static_cast<QIODevice&>(stream) : plain;
        device.open(QIODevice::ReadOnly);

        const TouchstoneRead read = ReadTouchstone(device);

        QCOMPARE(read.error, QStringLiteral("the file is larger than 32 MiB"));
        QVERIFY(read.points.empty());
    }

    void readsAFileByItsName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("the fixture") << Fixture(QStringLiteral("pad_10db.s2p")) << QString();
        QTest::newRow("missing") << QStringLiteral("missing.S2P")
                                 << QStringLiteral("No such file or directory");
        QTest::newRow("a one-port's name")
            << QStringLiteral("pad.s1p") << QStringLiteral("only two-port files (.s2p) are read");
        QTest::newRow("a folder") << QStringLiteral("folder.s2p")
                                  << QStringLiteral("it is not a regular file");
    }
    void readsAFileByItsName() {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QTemporaryDir work;
        QDir::setCurrent(work.path());
        QDir().mkdir(QStringLiteral("folder.s2p"));
        QFile::copy(Fixture(QStringLiteral("pad_10db.s2p")), QStringLiteral("pad.s1p"));

        const TouchstoneRead read = ReadTouchstone(name);

        QCOMPARE(read.error, error);
        QCOMPARE(read.points.empty(), !error.isEmpty());
        if (read.Ok()) {
            QCOMPARE(read.points.size(), size_t(4));
            QCOMPARE(read.points.front().frequencyHz, 1e6);
            QCOMPARE(read.points.back().frequencyHz, 6e9);
            QVERIFY(Near(read.points.back().s21Db, -10.6));
        }
    }
};

QTEST_GUILESS_MAIN(TestTouchstone)
#include "test_touchstone.moc"
