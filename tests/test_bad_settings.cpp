// Start-up on a settings file with values that cannot be used, or that is damaged itself: one
// message names the keys, their defaults are used, and the file keeps every byte the program has
// no documented reason to change.
#include "calibration/FrequencyChoice.h"
#include "calibration/FrequencyText.h"
#include "calibration/StartupLoading.h"
#include "measure/LevelPresentation.h"
#include "measure/MeasuringOptions.h"
#include "state/IniEscapes.h"
#include "state/IniText.h"
#include "state/SettingKeys.h"
#include "state/SettingsStore.h"
#include "support/CalPaths.h"
#include "support/FakeMainView.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"
#include "support/WindowBench.h"
#include "ui/BenchWindow.h"

#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QtTest>

#include <random>

namespace {

const QString Heading =
    QStringLiteral("These stored settings are not valid; their defaults are used instead:\r\n");

QString Footer(const QString& path) {
    return QStringLiteral("\r\nThey stay as they are in %1 until you correct them there or set "
                          "them again in Wattline.")
        .arg(path);
}

// "<work>" and "<default>" stand for the working folder and the default file (CalPaths.h). An
// empty name names no file, in no folder.
QString Reverting(const QString& name) {
    return QStringLiteral("The calibration file ") +
           (name.isEmpty() ? QString() : QStringLiteral("<work>/") + name) +
           QStringLiteral(" was not found - reverting to Default.cal (<default>)");
}

// The settings file as start-up leaves it: "N" under "Active", and the default file, still
// stored by name as earlier versions did, stored with its full path ("<default>").
QByteArray Started(QByteArray bytes) {
    return bytes.replace("\nActive=Y\n", "\nActive=N\n")
        .replace("\nLastOpened=Default.cal\n", "\nLastOpened=<default>\n");
}

QByteArray WithCalPaths(QByteArray bytes) {
    return bytes.replace("<default>", IniEscaped(DefaultCalPath()));
}

// Every configuration key with a usable text that differs from its default, so that a default
// in use shows; "Active" as a run that ended abruptly leaves it.
const QList<std::pair<QString, QString>> GoodValues{
    {QStringLiteral("Active"), QStringLiteral("Y")},
    {QStringLiteral("AverageCount"), QStringLiteral("16")},
    {QStringLiteral("BenchGeometry"), QStringLiteral("AdnQywADAAA=")},
    {QStringLiteral("BenchOpen"), QStringLiteral("N")},
    {QStringLiteral("ConversionTimeUs"), QStringLiteral("20")},
    {QStringLiteral("FrequencyHz"), QStringLiteral("433920000")},
    {QStringLiteral("FullCalibration"), QStringLiteral("1")},
    {QStringLiteral("LastOpened"), QStringLiteral("Default.cal")},
    {QStringLiteral("Minus40dBmRange1"), QStringLiteral("901")},
    {QStringLiteral("Minus40dBmRange2"), QStringLiteral("902")},
    {QStringLiteral("Minus40dBmRange3"), QStringLiteral("903")},
    {QStringLiteral("Minus40dBmRange4"), QStringLiteral("904")},
    {QStringLiteral("OffsetRange1"), QStringLiteral("1.5")},
    {QStringLiteral("OffsetRange2"), QStringLiteral("-2.5")},
    {QStringLiteral("OffsetRange3"), QStringLiteral("3")},
    {QStringLiteral("OffsetRange4"), QStringLiteral("4.25")},
    {QStringLiteral("Reading"), QStringLiteral("-20.5")},
    {QStringLiteral("ZerodBmRange1"), QStringLiteral("2601")},
    {QStringLiteral("ZerodBmRange2"), QStringLiteral("2602")},
    {QStringLiteral("ZerodBmRange3"), QStringLiteral("2603")},
    {QStringLiteral("ZerodBmRange4"), QStringLiteral("2604")},
};

// The file as the user left it: the good values, with `key`'s line holding `line` as typed.
QByteArray SettingsFile(const QString& key = QString(), const QByteArray& line = QByteArray()) {
    QByteArray file = "; Wattline settings, edited by hand\n[Settings]\n";
    for (const auto& [k, v] : GoodValues) {
        file += k.toUtf8() + '=' + (k == key ? line : v.toUtf8()) + '\n';
    }
    return file;
}

QString StoreFile() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Wattline"),
                     QStringLiteral("Wattline"))
        .fileName();
}

void WriteStoreFile(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(StoreFile()).path());
    QFile file(StoreFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write the settings file");
    }
}

// A start as the window and the headless run make it, on the test's settings file.
struct Start {
    SharedState state;
    SettingsStore store{state.AppName};
    FakeMainView view;
    ScriptedPrompts prompts;
    LevelPresentation presentation{store};
    MeasuringOptions measuring{store};
    FrequencyChoice frequency{state, store};

    void Run() {
        LoadSettings(state, store, view, prompts);
        presentation.LoadOffsets();
        measuring.Load();
        frequency.LoadFrequency();
    }
    // What start-up uses for a key, as text, by the key's own rules.
    QString InUse(const QString& key) const {
        for (int n = 1; n <= SharedState::RangeCount; ++n) {
            if (key == SettingKeys::ZeroKey(n)) {
                return QString::number(state.ZeroCounts.at(static_cast<size_t>(n)));
            }
            if (key == SettingKeys::Minus40Key(n)) {
                return QString::number(state.Minus40Counts.at(static_cast<size_t>(n)));
            }
            if (key == SettingKeys::OffsetKey(n)) {
                return QString::number(presentation.OffsetDb(n));
            }
        }
        if (key == SettingKeys::FullCalibration) {
            return QString::number(view.fullCalibration);
        }
        if (key == SettingKeys::AverageCount) {
            return QString::number(measuring.AverageCount());
        }
        if (key == SettingKeys::ConversionTimeUs) {
            return QString::number(measuring.ConversionTime().count());
        }
        if (key == SettingKeys::FrequencyHz) {
            return FrequencyToText(state.FrequencyHz);
        }
        if (key == SettingKeys::LastOpened) {
            return state.CalFileName;
        }
        return QString();
    }
};

QStringList ConfigurationKeys() {
    QStringList keys;
    for (int n = 1; n <= 4; ++n) {
        keys << SettingKeys::ZeroKey(n);
    }
    for (int n = 1; n <= 4; ++n) {
        keys << SettingKeys::Minus40Key(n);
    }
    keys << SettingKeys::FullCalibration;
    for (int n = 1; n <= 4; ++n) {
        keys << SettingKeys::OffsetKey(n);
    }
    keys << SettingKeys::AverageCount << SettingKeys::ConversionTimeUs;
    keys << SettingKeys::FrequencyHz;
    keys << SettingKeys::BenchOpen << SettingKeys::BenchGeometry << SettingKeys::LastOpened;
    return keys;
}

bool IsCount(const QString& key) {
    return key.startsWith(QStringLiteral("ZerodBm")) || key.startsWith(QStringLiteral("Minus40"));
}

} // namespace

class TestBadSettings : public QObject {
    Q_OBJECT
private slots:
    // Every configuration key with every kind of bad text. "used" is what start-up takes (the
    // key's default when the text is rejected); "message" the one message expected, if any.
    void badValue_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("message");
        const bool commaIsDecimal = QLocale::system().decimalPoint() == QStringLiteral(",");
        const QByteArray huge(100'000, '9');
        const QList<std::pair<const char*, QByteArray>> bad{
            {"empty", ""},      {"huge number", "1e30"},  {"huge text", huge},
            {"negative", "-5"}, {"far negative", "-500"}, {"not a number", "abc"},
            {"NaN", "nan"},     {"infinite", "inf"},      {"comma as decimal point", "3400,5"},
        };
        for (const QString& key : ConfigurationKeys()) {
            const QString defaultText =
                key == SettingKeys::LastOpened             ? QStringLiteral("<default>")
                : key.startsWith(QStringLiteral("Offset")) ? QStringLiteral("0")
                : key == SettingKeys::AverageCount         ? QStringLiteral("1")
                : key == SettingKeys::ConversionTimeUs     ? QStringLiteral("12")
                : key == SettingKeys::FrequencyHz          ? QStringLiteral("1000000000")
                                                           : SettingKeys::DefaultFor(key);
            for (const auto& [name, line] : bad) {
                const QString text = QString::fromUtf8(line);
                QString used = defaultText;
                bool rejected = true;
                if (key.startsWith(QStringLiteral("Offset")) && line == "-5") {
                    rejected = false;
                    used = text;
                }
                if (IsCount(key) && line == "3400,5" && commaIsDecimal) {
                    rejected = false;
                    used = QStringLiteral("3400.5");
                }
                QString message;
                if (key == SettingKeys::LastOpened) {
                    message = Reverting(text);
                } else if (rejected) {
                    const QString shown =
                        text.size() > 40
                            ? text.left(40) +
                                  QStringLiteral("\u2026 (%1 characters)").arg(text.size())
                            : text;
                    const QString instead =
                        key == SettingKeys::BenchGeometry
                            ? QStringLiteral("the bench window's default size and place")
                        : key == SettingKeys::BenchOpen ? QStringLiteral("N")
                                                        : defaultText;
                    message = Heading +
                              QStringLiteral("%1 holds \"%2\" - using %3").arg(key, shown, instead);
                }
                QTest::addRow("%s %s", qPrintable(key), name) << key << line << used << message;
            }
        }
    }
    void badValue() {
        QFETCH(QString, key);
        QFETCH(QByteArray, line);
        QFETCH(QString, used);
        QFETCH(QString, message);
        TestSettingsHome home;
        QVERIFY(PlaceDefaultCal());
        const QByteArray before = SettingsFile(key, line);
        WriteStoreFile(before);
        Start start;

        start.Run();

        if (key != SettingKeys::LastOpened && message.startsWith(Heading)) {
            message += Footer(StoreFile());
        }
        QCOMPARE(start.prompts.texts(),
                 message.isEmpty() ? QStringList() : QStringList{WithCalPaths(message)});
        QCOMPARE(start.InUse(key), WithCalPaths(used));
        // The keys that are fine are used as stored; the default file by its full path.
        for (const auto& [k, v] : GoodValues) {
            if (k != key && !start.InUse(k).isEmpty()) {
                QCOMPARE(start.InUse(k), k == SettingKeys::LastOpened ? DefaultCalPath() : v);
            }
        }
        // "Active" is written at every start; "LastOpened" gets the default file's full path,
        // also when its file cannot be loaded. Every other byte stays, the bad text included.
        QByteArray after = Started(before);
        if (key == SettingKeys::LastOpened) {
            after.replace("\nLastOpened=" + line + '\n', "\nLastOpened=<default>\n");
        }
        QCOMPARE(FileBytes(StoreFile()), WithCalPaths(after));
    }

    // A damaged file: cut short mid-line, not UTF-8, or not text at all. Start-up uses what it
    // can read, names the keys it cannot use, and changes only the lines it writes.
    void damagedFile_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("used");
        const QByteArray whole = SettingsFile();
        const auto cutAfter = [&whole](const char* text) {
            return whole.left(whole.indexOf(text) + qsizetype(qstrlen(text)));
        };
        QTest::newRow("cut inside a key")
            << cutAfter("Minus40dBmRan") << Started(cutAfter("Minus40dBmRan")) << QStringList()
            << "Minus40dBmRange3"
            << "1800";
        QTest::newRow("cut after the equals sign")
            << cutAfter("OffsetRange2=") << Started(cutAfter("OffsetRange2="))
            << QStringList{Heading + "OffsetRange2 holds \"\" - using 0"} << "OffsetRange2"
            << "0";
        // A number cut short is still a number: nothing can tell.
        QTest::newRow("cut inside a number")
            << cutAfter("ZerodBmRange4=26") << Started(cutAfter("ZerodBmRange4=26"))
            << QStringList() << "ZerodBmRange4"
            << "26";
        QTest::newRow("cut inside the header")
            << QByteArray("; Wattline settings\n[Sett")
            << QByteArray(
                   "; Wattline settings\n[Sett\n\n[Settings]\nActive=N\nLastOpened=<default>\n")
            << QStringList() << "ZerodBmRange2"
            << "3400";
        const QByteArray badCount = SettingsFile(SettingKeys::ZerodBmRange1, "26\xe9\x30");
        QTest::newRow("count not UTF-8")
            << badCount << Started(badCount)
            << QStringList{Heading +
                           QStringLiteral("ZerodBmRange1 holds \"26\ufffd0\" - using 3400")}
            << "ZerodBmRange1"
            << "3400";
        const QByteArray badName = SettingsFile(SettingKeys::LastOpened, "M\xe4rz.cal");
        QTest::newRow("file name not UTF-8")
            << badName << Started(badName).replace("LastOpened=M\xe4rz.cal", "LastOpened=<default>")
            << QStringList{Reverting(QStringLiteral("M\ufffdrz.cal"))} << "LastOpened"
            << "<default>";
        const QByteArray otherBytes = "; caf\xe9\n[Andere\xff]\nx=\xfe\n" + whole;
        QTest::newRow("comment and other section not UTF-8")
            << otherBytes << Started(otherBytes) << QStringList() << "OffsetRange4"
            << "4.25";
    }
    void damagedFile() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QStringList, messages);
        QFETCH(QString, key);
        QFETCH(QString, used);
        TestSettingsHome home;
        QVERIFY(PlaceDefaultCal());
        WriteStoreFile(before);
        Start start;

        start.Run();

        for (QString& message : messages) {
            if (message.startsWith(Heading)) {
                message += Footer(StoreFile());
            }
        }
        QCOMPARE(start.prompts.texts(), WithCalPaths(messages));
        QCOMPARE(start.InUse(key), WithCalPaths(used));
        QCOMPARE(FileBytes(StoreFile()), WithCalPaths(after));
    }

    // Bytes that are no text at all: the start uses the defaults, says nothing, and the bytes
    // stay in front of the section it adds.
    void garbageFile() {
        TestSettingsHome home;
        QVERIFY(PlaceDefaultCal());
        std::mt19937 random(20240601);
        QByteArray garbage(8192, '\0');
        for (char& c : garbage) {
            c = static_cast<char>(random() & 0xFF);
        }
        WriteStoreFile(garbage);
        Start start;

        start.Run();

        QCOMPARE(start.prompts.texts(), QStringList());
        QCOMPARE(start.state.ActiveZero, 3400.0f);
        const QByteArray after = FileBytes(StoreFile());
        QVERIFY(after.startsWith(garbage));
        QCOMPARE(IniValue(after, QStringLiteral("Settings"), SettingKeys::Active),
                 std::optional<QString>(QStringLiteral("N")));
    }

    // Several bad keys: still one message, in the catalogue's order.
    void severalBadKeysOneMessage() {
        TestSettingsHome home;
        QVERIFY(PlaceDefaultCal());
        QByteArray file = SettingsFile(SettingKeys::BenchOpen, "maybe");
        file.replace("OffsetRange3=3\n", "OffsetRange3=nan\n");
        file.replace("Minus40dBmRange2=902\n", "Minus40dBmRange2=-1\n");
        WriteStoreFile(file);
        Start start;

        start.Run();

        QCOMPARE(start.prompts.texts(), QStringList{Heading +
                                                    "Minus40dBmRange2 holds \"-1\" - using 1800\r\n"
                                                    "OffsetRange3 holds \"nan\" - using 0\r\n"
                                                    "BenchOpen holds \"maybe\" - using N" +
                                                    Footer(StoreFile())});
        QCOMPARE(start.presentation.OffsetDb(3), 0.0);
        QCOMPARE(start.state.ActiveMinus40, 1800.0f);
    }

    // The window reads the offsets once the program has named its settings file: the offsets
    // stored for Wattline are used, and no file of an unnamed program is touched.
    void windowReadsOffsetsAfterNamingTheStore() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("could not be saved")));
        WindowBench w([](SimulatedD2xx&) {
            PlaceDefaultCal();
            WriteStoreFile(SettingsFile());
        });
        QCOMPARE(w.form.Presentation().OffsetDb(1), 1.5);
        QCOMPARE(w.form.Presentation().OffsetDb(4), 4.25);
        QCOMPARE(QDir(w.home.configPath()).entryList(QDir::Files), QStringList());
        QCOMPARE(w.store.FilePath(), StoreFile());
        QCOMPARE(w.prompts.texts(), QStringList());
    }

    // The bench settings as the window uses them.
    void benchSettingsInTheWindow_data() {
        QTest::addColumn<QByteArray>("open");
        QTest::addColumn<QByteArray>("geometry");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("message");
        QTest::newRow("open, geometry not base64")
            << QByteArray("Y") << QByteArray("!!!") << true
            << Heading + "BenchGeometry holds \"!!!\" - using the bench window's default size "
                         "and place";
        QTest::newRow("open flag neither Y nor N")
            << QByteArray("yes") << QByteArray("AdnQywADAAA=") << false
            << Heading + "BenchOpen holds \"yes\" - using N";
    }
    void benchSettingsInTheWindow() {
        QFETCH(QByteArray, open);
        QFETCH(QByteArray, geometry);
        QFETCH(bool, shown);
        QFETCH(QString, message);
        WindowBench w([&](SimulatedD2xx&) {
            PlaceDefaultCal();
            QByteArray file = SettingsFile(SettingKeys::BenchGeometry, geometry);
            file.replace("BenchOpen=N", "BenchOpen=" + open);
            WriteStoreFile(file);
        });
        auto* bench = w.form.findChild<BenchWindow*>();
        QCOMPARE(bench != nullptr && bench->isVisible(), shown);
        QCOMPARE(w.prompts.texts(), QStringList{message + Footer(StoreFile())});
    }
};

QTEST_MAIN(TestBadSettings)
#include "test_bad_settings.moc"
