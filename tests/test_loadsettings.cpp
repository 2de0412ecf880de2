#include "calibration/DefaultCal.h"
#include "calibration/StartupLoading.h"
#include "state/SettingKeys.h"
#include "state/SettingsStore.h"
#include "support/FakeMainView.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

const QString Advice =
    QStringLiteral("\r\nYou will need to perform a full calibration of the meter.");

// Copies a fixture into the working folder under `name`; an empty fixture copies nothing.
bool Place(const QString& fixture, const QString& name) {
    if (fixture.isEmpty()) {
        return true;
    }
    QDir().mkpath(QFileInfo(name).path());
    return QFile::copy(Fixture(fixture), name);
}

const QString KeptAs = QStringLiteral("The unreadable file is kept as Default.cal.damaged-");

// The messages with the time in a kept copy's name written as "<time>".
QStringList KeptCopies(QStringList texts) {
    static const QRegularExpression stamp(QStringLiteral("(damaged-)\\d{8}-\\d{6}(-\\d+)?"));
    for (QString& text : texts) {
        text.replace(stamp, QStringLiteral("\\1<time>"));
    }
    return texts;
}

QStringList Captions(const FakeMainView& view) {
    return QStringList(view.captions.begin(), view.captions.end());
}

// Everything one start touches, on a fresh module and a store in the test's temporary home.
struct Start {
    SharedState state;
    SettingsStore store{state.AppName};
    FakeMainView view;
    ScriptedPrompts prompts;

    Start() {
        // Entries that no load can produce, so a missing commit shows.
        state.CalTable.fill(-1.0f);
        view.captions.fill(QStringLiteral("unset"));
    }
    // Writes stored texts before the start, as an earlier run would have.
    void Store(const QString& key, const QString& text) {
        state.AppName = QStringLiteral("Wattline");
        store.WriteSetting(key, text);
    }
    StartupLoad Run() { return LoadSettings(state, store, view, prompts); }
    QString Stored(const QString& key) {
        return store.ReadSetting(key, QStringLiteral("<absent>"));
    }
};

// Column 2 of other_names.cal holds 202 + 40k; of the default file 200 + 40k.
float ColumnTwo(const QString& fixture, int k) {
    return static_cast<float>((fixture == QStringLiteral("other_names.cal") ? 202 : 200) + 40 * k);
}

} // namespace

class TestLoadSettings : public QObject {
    Q_OBJECT
private slots:
    void firstStartOnAnEmptyStore() {
        TestSettingsHome home;
        Start start;

        const StartupLoad load = start.Run();

        QCOMPARE(start.state.AppName, QStringLiteral("Wattline"));
        QCOMPARE(start.state.MeterDescription, QStringLiteral("DLP2232M A"));
        QCOMPARE(start.Stored(SettingKeys::Active), QStringLiteral("N"));
        const std::array<float, 5> zero{0.0f, 2556.0f, 2519.0f, 2501.0f, 2501.0f};
        const std::array<float, 5> minus40{0.0f, 915.0f, 913.0f, 872.0f, 872.0f};
        QCOMPARE(start.state.ZeroCounts, zero);
        QCOMPARE(start.state.Minus40Counts, minus40);
        QCOMPARE(start.state.ActiveZero, 2519.0f);
        QCOMPARE(start.state.ActiveMinus40, 913.0f);
        QCOMPARE(start.state.CountsPerDb, 40.15f);
        QCOMPARE(start.view.selectedRange, 2);
        QCOMPARE(start.view.fullCalibration, 0);
        QCOMPARE(start.prompts.texts(),
                 QStringList{"The calibration file Default.cal was not found - creating a "
                             "Default.cal" +
                             Advice});
        QCOMPARE(start.prompts.shown.at(0).buttons, PromptButtons::Ok);
        QCOMPARE(start.prompts.shown.at(0).icon, PromptIcon::None);
        QCOMPARE(FileBytes(QStringLiteral("Default.cal")),
                 FileBytes(Fixture(QStringLiteral("default.cal"))));
        QCOMPARE(Captions(start.view), QStringList({"Range 1", "Range 2", "Range 3", "Range 4"}));
        for (int k = 0; k < CalRowCount; ++k) {
            QCOMPARE(start.state.CalTable.at(k), static_cast<float>(200 + 40 * k));
        }
        QCOMPARE(start.state.CalFileName, QStringLiteral("Default.cal"));
        QCOMPARE(start.view.fileLabel, QStringLiteral("Default.cal"));
        QCOMPARE(start.Stored(SettingKeys::LastOpened), QStringLiteral("Default.cal"));
        QCOMPARE(load.attempts, 2);
        QVERIFY(!load.builtInTable);
    }

    void attempts_data() {
        QTest::addColumn<QString>("lastOpened");
        QTest::addColumn<QString>("defaultFixture");
        QTest::addColumn<QString>("otherFixture");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("loadedFrom");

        const QString other = QStringLiteral("other.cal");
        const QString creating = QStringLiteral(" - creating a Default.cal") + Advice;
        const QString reverting = QStringLiteral(" - reverting to Default.cal");
        const QString notFound = QStringLiteral("The calibration file %1 was not found");
        const QString error = QStringLiteral("Error reading the calibration file %1");

        QTest::newRow("readable other file")
            << other << ""
            << "other_names.cal" << 1 << QStringList() << "other_names.cal";
        QTest::newRow("readable default file") << "Default.cal"
                                               << "default.cal"
                                               << "" << 1 << QStringList() << "default.cal";
        QTest::newRow("default missing, nothing stored")
            << ""
            << ""
            << "" << 2 << QStringList{notFound.arg("Default.cal") + creating} << "default.cal";
        const QString keptCreating = QStringLiteral(" - creating a Default.cal\r\n") + KeptAs +
                                     QStringLiteral("<time>") + Advice;
        QTest::newRow("default unreadable")
            << "Default.cal"
            << "fifty_rows.cal"
            << "" << 2 << QStringList{error.arg("Default.cal") + keptCreating} << "default.cal";
        QTest::newRow("default missing, stored in lower case")
            << "default.cal"
            << ""
            << "" << 2 << QStringList{notFound.arg("default.cal") + creating} << "default.cal";
        QTest::newRow("other missing, default readable")
            << other << "other_names.cal"
            << "" << 2 << QStringList{notFound.arg(other) + reverting} << "other_names.cal";
        QTest::newRow("other with 50 data rows, default readable")
            << other << "other_names.cal"
            << "fifty_rows.cal" << 2 << QStringList{error.arg(other) + reverting}
            << "other_names.cal";
        QTest::newRow("other with 94 lines, default missing")
            << other << ""
            << "ninety_four_lines.cal" << 3
            << QStringList{error.arg(other) + reverting, notFound.arg("Default.cal") + creating}
            << "default.cal";
        QTest::newRow("other missing, default unreadable")
            << other << "three_names.cal"
            << "" << 3
            << QStringList{notFound.arg(other) + reverting, error.arg("Default.cal") + keptCreating}
            << "default.cal";
        QTest::newRow("folder part ending in Default.cal")
            << "cal/Default.cal"
            << "other_names.cal"
            << "" << 2 << QStringList{notFound.arg("cal/Default.cal") + reverting}
            << "other_names.cal";
        QTest::newRow("other with 96 lines")
            << other << ""
            << "ninety_six_lines.cal" << 1 << QStringList() << "default.cal";
    }
    void attempts() {
        QFETCH(QString, lastOpened);
        QFETCH(QString, defaultFixture);
        QFETCH(QString, otherFixture);
        QFETCH(int, attempts);
        QFETCH(QStringList, messages);
        QFETCH(QString, loadedFrom);
        TestSettingsHome home;
        QVERIFY(Place(defaultFixture, QStringLiteral("Default.cal")));
        QVERIFY(Place(otherFixture, QStringLiteral("other.cal")));
        Start start;
        if (!lastOpened.isEmpty()) {
            start.Store(SettingKeys::LastOpened, lastOpened);
        }

        const QByteArray damaged = FileBytes(QStringLiteral("Default.cal"));
        const StartupLoad load = start.Run();

        QCOMPARE(KeptCopies(start.prompts.texts()), messages);
        // An unreadable Default.cal is kept, byte for byte, before a new one replaces it.
        const QStringList copies = QDir().entryList({QStringLiteral("Default.cal.damaged-*")});
        QCOMPARE(copies.size(), messages.join(QString()).count(KeptAs));
        if (!copies.isEmpty()) {
            QCOMPARE(FileBytes(copies.first()), damaged);
        }
        QCOMPARE(load.attempts, attempts);
        QVERIFY(!load.builtInTable);
        const QString expectedName = attempts == 1 ? lastOpened : QStringLiteral("Default.cal");
        QCOMPARE(start.state.CalFileName, expectedName);
        QCOMPARE(start.view.fileLabel, expectedName);
        QCOMPARE(start.Stored(SettingKeys::LastOpened),
                 attempts == 1 ? lastOpened : QStringLiteral("Default.cal"));
        const QStringList names = loadedFrom == QStringLiteral("other_names.cal")
                                      ? QStringList{"HF", "VHF", "UHF", "SHF"}
                                      : QStringList{"Range 1", "Range 2", "Range 3", "Range 4"};
        QCOMPARE(Captions(start.view), names);
        for (int k = 0; k < CalRowCount; ++k) {
            QCOMPARE(start.state.CalTable.at(k), ColumnTwo(loadedFrom, k));
        }
        // A readable default file is used as it is, never rewritten.
        if (defaultFixture == QStringLiteral("other_names.cal")) {
            QCOMPARE(FileBytes(QStringLiteral("Default.cal")), FileBytes(Fixture(defaultFixture)));
        }
    }

    void boundedWhenDefaultCannotBeWritten_data() {
        QTest::addColumn<QString>("lastOpened");
        QTest::addColumn<QStringList>("firstMessages");
        QTest::addColumn<int>("attempts");
        const QString creating =
            QStringLiteral("The calibration file Default.cal was not found - creating a "
                           "Default.cal") +
            Advice;
        QTest::newRow("nothing stored") << "" << QStringList{creating} << 1;
        QTest::newRow("other file missing")
            << "other.cal"
            << QStringList{"The calibration file other.cal was not found - reverting to "
                           "Default.cal",
                           creating}
            << 2;
    }
    void boundedWhenDefaultCannotBeWritten() {
        QFETCH(QString, lastOpened);
        QFETCH(QStringList, firstMessages);
        QFETCH(int, attempts);
        TestSettingsHome home;
        QVERIFY(QDir(home.workPath()).mkdir(QStringLiteral("Default.cal")));
        Start start;
        if (!lastOpened.isEmpty()) {
            start.Store(SettingKeys::LastOpened, lastOpened);
        }

        const StartupLoad load = start.Run();

        QVERIFY(load.builtInTable);
        QCOMPARE(load.attempts, attempts);
        const QStringList texts = start.prompts.texts();
        QCOMPARE(texts.size(), firstMessages.size() + 1);
        QCOMPARE(texts.mid(0, firstMessages.size()), firstMessages);
        const QString failure = texts.last();
        const QString path = QDir(home.workPath()).absoluteFilePath(QStringLiteral("Default.cal"));
        QVERIFY2(failure.startsWith(QStringLiteral("The default calibration file ") + path +
                                    QStringLiteral(" could not be written (")),
                 qPrintable(failure));
        QVERIFY2(failure.contains(QStringLiteral("directory")), qPrintable(failure));
        QVERIFY(failure.contains(QStringLiteral("built-in default calibration")));
        QVERIFY(QFileInfo(QStringLiteral("Default.cal")).isDir());

        QCOMPARE(start.state.CalFileName, QStringLiteral("Default.cal"));
        QCOMPARE(start.view.fileLabel, BuiltInCalLabel());
        QCOMPARE(Captions(start.view), QStringList({"Range 1", "Range 2", "Range 3", "Range 4"}));
        for (int k = 0; k < CalRowCount; ++k) {
            QCOMPARE(start.state.CalTable.at(k), static_cast<float>(200 + 40 * k));
        }
        QCOMPARE(start.state.ActiveZero, 2519.0f);
    }

    void storedSettings_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key2");
        QTest::addColumn<QString>("text2");
        QTest::addColumn<QString>("message");
        QTest::addColumn<float>("activeZero");
        QTest::addColumn<float>("activeMinus40");
        QTest::addColumn<float>("countsPerDb");
        QTest::addColumn<int>("checkState");
        const QString heading =
            QStringLiteral("These stored settings are not valid; their defaults are used "
                           "instead:\r\n");
        QTest::newRow("stored range 2 pair") << "ZerodBmRange2"
                                             << "2600"
                                             << "Minus40dBmRange2"
                                             << "1000"
                                             << "" << 2600.0f << 1000.0f << 40.0f << 0;
        QTest::newRow("ticked box") << "FullCalibration"
                                    << "1"
                                    << ""
                                    << ""
                                    << "" << 2519.0f << 913.0f << 40.15f << 1;
        QTest::newRow("cleared box") << "FullCalibration"
                                     << "0"
                                     << ""
                                     << ""
                                     << "" << 2519.0f << 913.0f << 40.15f << 0;
        QTest::newRow("count not a number")
            << "ZerodBmRange2"
            << "abc"
            << ""
            << "" << heading + "ZerodBmRange2 holds \"abc\" - using 2519" << 2519.0f << 913.0f
            << 40.15f << 0;
        QTest::newRow("empty count") << "Minus40dBmRange2"
                                     << ""
                                     << ""
                                     << "" << heading + "Minus40dBmRange2 holds \"\" - using 913"
                                     << 2519.0f << 913.0f << 40.15f << 0;
        QTest::newRow("box neither 0 nor 1")
            << "FullCalibration"
            << "2"
            << ""
            << "" << heading + "FullCalibration holds \"2\" - using 0" << 2519.0f << 913.0f
            << 40.15f << 0;
        QTest::newRow("two bad keys, one message")
            << "Minus40dBmRange4"
            << "x1"
            << "FullCalibration"
            << "yes"
            << heading + "Minus40dBmRange4 holds \"x1\" - using 872\r\n"
                         "FullCalibration holds \"yes\" - using 0"
            << 2519.0f << 913.0f << 40.15f << 0;
    }
    void storedSettings() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, key2);
        QFETCH(QString, text2);
        QFETCH(QString, message);
        QFETCH(float, activeZero);
        QFETCH(float, activeMinus40);
        QFETCH(float, countsPerDb);
        QFETCH(int, checkState);
        TestSettingsHome home;
        QVERIFY(Place(QStringLiteral("default.cal"), QStringLiteral("Default.cal")));
        Start start;
        start.Store(key, text);
        if (!key2.isEmpty()) {
            start.Store(key2, text2);
        }

        start.Run();

        if (!message.isEmpty()) {
            message += QStringLiteral("\r\nThey stay as they are in %1 until you correct them "
                                      "there or set them again in Wattline.")
                           .arg(start.store.FilePath());
        }
        QCOMPARE(start.prompts.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(start.state.ActiveZero, activeZero);
        QCOMPARE(start.state.ActiveMinus40, activeMinus40);
        QCOMPARE(start.state.CountsPerDb, countsPerDb);
        QCOMPARE(start.view.fullCalibration, checkState);
        QCOMPARE(start.state.Minus40Counts.at(4), 872.0f);
        QCOMPARE(start.view.fileLabel, QStringLiteral("Default.cal"));
    }
};

QTEST_GUILESS_MAIN(TestLoadSettings)
#include "test_loadsettings.moc"
