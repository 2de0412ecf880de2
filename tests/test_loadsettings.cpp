#include "calibration/CalFolder.h"
#include "calibration/DefaultCal.h"
#include "calibration/StartupLoading.h"
#include "state/SettingKeys.h"
#include "state/SettingsStore.h"
#include "support/CalPaths.h"
#include "support/FakeMainView.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

const QString Advice =
    QStringLiteral("\r\nYou will need to perform a full calibration of the meter.");
const QString BuiltInNote =
    QStringLiteral("\r\nWattline uses its built-in default calibration for this run (\"Range 1\" "
                   "to \"Range 4\", 200 counts at -80 dBm rising 40 counts per dB); it is not "
                   "saved to a file.");
const QStringList DefaultNames{"Range 1", "Range 2", "Range 3", "Range 4"};
const QStringList OtherNames{"HF", "VHF", "UHF", "SHF"};

QString Copied(const QString& from, const QString& to) {
    return QStringLiteral("The calibration file %1 was copied to %2, where Wattline keeps "
                          "Default.cal from now on; %1 itself is left as it is.")
        .arg(from, to);
}

// Copies a fixture to `name` (in the working folder unless it is a full path); an empty fixture
// copies nothing.
bool Place(const QString& fixture, const QString& name) {
    if (fixture.isEmpty()) {
        return true;
    }
    QDir().mkpath(QFileInfo(name).path());
    return QFile::copy(Fixture(fixture), name);
}

const QString KeptAs = QStringLiteral("The unreadable file is kept as ");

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
        const std::array<float, 5> zero{0.0f, 3400.0f, 3400.0f, 3400.0f, 3400.0f};
        const std::array<float, 5> minus40{0.0f, 1800.0f, 1800.0f, 1800.0f, 1800.0f};
        QCOMPARE(start.state.ZeroCounts, zero);
        QCOMPARE(start.state.Minus40Counts, minus40);
        QCOMPARE(start.state.ActiveZero, 3400.0f);
        QCOMPARE(start.state.ActiveMinus40, 1800.0f);
        QCOMPARE(start.state.CountsPerDb, 40.0f);
        QCOMPARE(start.view.selectedRange, 2);
        QCOMPARE(start.view.fullCalibration, 0);
        QVERIFY(DefaultCalPath().startsWith(home.dataPath() + QLatin1Char('/')));
        QCOMPARE(start.prompts.texts(),
                 QStringList{"The calibration file " + DefaultCalPath() +
                             " was not found - creating a Default.cal" + Advice});
        QCOMPARE(start.prompts.shown.at(0).buttons, PromptButtons::Ok);
        QCOMPARE(start.prompts.shown.at(0).icon, PromptIcon::None);
        QCOMPARE(FileBytes(DefaultCalPath()), FileBytes(Fixture(QStringLiteral("default.cal"))));
        QVERIFY(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QCOMPARE(Captions(start.view), QStringList({"Range 1", "Range 2", "Range 3", "Range 4"}));
        for (int k = 0; k < CalRowCount; ++k) {
            QCOMPARE(start.state.CalTable.at(k), static_cast<float>(200 + 40 * k));
        }
        QCOMPARE(start.state.CalFileName, DefaultCalPath());
        QCOMPARE(start.view.fileLabel, DefaultCalPath());
        QCOMPARE(start.Stored(SettingKeys::LastOpened), DefaultCalPath());
        QCOMPARE(load.attempts, 2);
        QVERIFY(!load.builtInTable);
    }

    // "current" is the file in use afterwards; "<default>" and "<work>" in it and in the messages
    // stand for the default file's full path and the working folder (CalPaths.h).
    void attempts_data() {
        QTest::addColumn<QString>("lastOpened");
        QTest::addColumn<QString>("defaultFixture");
        QTest::addColumn<QString>("otherFixture");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("loadedFrom");
        QTest::addColumn<QString>("current");

        const QString other = QStringLiteral("other.cal");
        const QString otherPath = QStringLiteral("<work>/other.cal");
        const QString creating = QStringLiteral(" - creating a Default.cal") + Advice;
        const QString reverting = QStringLiteral(" - reverting to Default.cal (<default>)");
        const QString notFound = QStringLiteral("The calibration file %1 was not found");
        const QString error = QStringLiteral("Error reading the calibration file %1");

        QTest::newRow("readable other file")
            << other << ""
            << "other_names.cal" << 1 << QStringList() << "other_names.cal" << otherPath;
        QTest::newRow("readable default file") << "Default.cal"
                                               << "default.cal"
                                               << "" << 1 << QStringList() << "default.cal"
                                               << "<default>";
        QTest::newRow("default missing, nothing stored")
            << ""
            << ""
            << "" << 2 << QStringList{notFound.arg("<default>") + creating} << "default.cal"
            << "<default>";
        const QString keptCreating = QStringLiteral(" - creating a Default.cal\r\n") + KeptAs +
                                     QStringLiteral("<default>.damaged-<time>") + Advice;
        QTest::newRow("default unreadable")
            << "Default.cal"
            << "fifty_rows.cal"
            << "" << 2 << QStringList{error.arg("<default>") + keptCreating} << "default.cal"
            << "<default>";
        QTest::newRow("default missing, stored in lower case")
            << "default.cal"
            << ""
            << "" << 2 << QStringList{notFound.arg("<default>") + creating} << "default.cal"
            << "<default>";
        QTest::newRow("other missing, default readable")
            << other << "other_names.cal"
            << "" << 2 << QStringList{notFound.arg(otherPath) + reverting} << "other_names.cal"
            << "<default>";
        QTest::newRow("other with 50 data rows, default readable")
            << other << "other_names.cal"
            << "fifty_rows.cal" << 2 << QStringList{error.arg(otherPath) + reverting}
            << "other_names.cal"
            << "<default>";
        QTest::newRow("other with 94 lines, default missing")
            << other << ""
            << "ninety_four_lines.cal" << 3
            << QStringList{error.arg(otherPath) + reverting, notFound.arg("<default>") + creating}
            << "default.cal"
            << "<default>";
        QTest::newRow("other missing, default unreadable")
            << other << "three_names.cal"
            << "" << 3
            << QStringList{notFound.arg(otherPath) + reverting,
                           error.arg("<default>") + keptCreating}
            << "default.cal"
            << "<default>";
        QTest::newRow("folder part ending in Default.cal")
            << "cal/Default.cal"
            << "other_names.cal"
            << "" << 2 << QStringList{notFound.arg("<work>/cal/Default.cal") + reverting}
            << "other_names.cal"
            << "<default>";
        QTest::newRow("other with 96 lines")
            << other << ""
            << "ninety_six_lines.cal" << 1 << QStringList() << "default.cal" << otherPath;
        QTest::newRow("full path stored")
            << "<work>/other.cal"
            << ""
            << "other_names.cal" << 1 << QStringList() << "other_names.cal" << otherPath;
    }
    void attempts() {
        QFETCH(QString, lastOpened);
        QFETCH(QString, defaultFixture);
        QFETCH(QString, otherFixture);
        QFETCH(int, attempts);
        QFETCH(QStringList, messages);
        QFETCH(QString, loadedFrom);
        QFETCH(QString, current);
        TestSettingsHome home;
        QVERIFY(Place(defaultFixture, DefaultCalPath()));
        QVERIFY(Place(otherFixture, QStringLiteral("other.cal")));
        Start start;
        if (!lastOpened.isEmpty()) {
            start.Store(SettingKeys::LastOpened, WithCalPaths(lastOpened));
        }

        const QByteArray damaged = FileBytes(DefaultCalPath());
        const StartupLoad load = start.Run();

        QCOMPARE(KeptCopies(start.prompts.texts()), WithCalPaths(messages));
        // An unreadable Default.cal is kept, byte for byte, before a new one replaces it.
        const QDir folder(CalFolder());
        const QStringList copies = folder.entryList({QStringLiteral("Default.cal.damaged-*")});
        QCOMPARE(copies.size(), messages.join(QString()).count(KeptAs));
        if (!copies.isEmpty()) {
            QCOMPARE(FileBytes(folder.filePath(copies.first())), damaged);
        }
        QCOMPARE(load.attempts, attempts);
        QVERIFY(!load.builtInTable);
        QCOMPARE(start.state.CalFileName, WithCalPaths(current));
        QCOMPARE(start.view.fileLabel, WithCalPaths(current));
        QCOMPARE(start.Stored(SettingKeys::LastOpened), WithCalPaths(current));
        const QStringList names = loadedFrom == QStringLiteral("other_names.cal")
                                      ? QStringList{"HF", "VHF", "UHF", "SHF"}
                                      : QStringList{"Range 1", "Range 2", "Range 3", "Range 4"};
        QCOMPARE(Captions(start.view), names);
        for (int k = 0; k < CalRowCount; ++k) {
            QCOMPARE(start.state.CalTable.at(k), ColumnTwo(loadedFrom, k));
        }
        // A readable default file is used as it is, never rewritten.
        if (defaultFixture == QStringLiteral("other_names.cal")) {
            QCOMPARE(FileBytes(DefaultCalPath()), FileBytes(Fixture(defaultFixture)));
        }
    }

    void boundedWhenDefaultCannotBeWritten_data() {
        QTest::addColumn<QString>("lastOpened");
        QTest::addColumn<QStringList>("firstMessages");
        QTest::addColumn<int>("attempts");
        const QString creating =
            QStringLiteral("The calibration file <default> was not found - creating a "
                           "Default.cal") +
            Advice;
        QTest::newRow("nothing stored") << "" << QStringList{creating} << 1;
        QTest::newRow("other file missing")
            << "other.cal"
            << QStringList{"The calibration file <work>/other.cal was not found - reverting to "
                           "Default.cal (<default>)",
                           creating}
            << 2;
    }
    void boundedWhenDefaultCannotBeWritten() {
        QFETCH(QString, lastOpened);
        QFETCH(QStringList, firstMessages);
        QFETCH(int, attempts);
        TestSettingsHome home;
        QVERIFY(QDir().mkpath(DefaultCalPath()));
        Start start;
        if (!lastOpened.isEmpty()) {
            start.Store(SettingKeys::LastOpened, lastOpened);
        }

        const StartupLoad load = start.Run();

        QVERIFY(load.builtInTable);
        QCOMPARE(load.attempts, attempts);
        const QStringList texts = start.prompts.texts();
        QCOMPARE(texts.size(), firstMessages.size() + 1);
        QCOMPARE(texts.mid(0, firstMessages.size()), WithCalPaths(firstMessages));
        const QString failure = texts.last();
        QVERIFY2(failure.startsWith(QStringLiteral("The default calibration file ") +
                                    DefaultCalPath() + QStringLiteral(" could not be written (")),
                 qPrintable(failure));
        QVERIFY2(failure.contains(QStringLiteral("directory")), qPrintable(failure));
        QVERIFY(failure.contains(QStringLiteral("built-in default calibration")));
        QVERIFY(QFileInfo(DefaultCalPath()).isDir());

        QCOMPARE(start.state.CalFileName, DefaultCalPath());
        QCOMPARE(start.view.fileLabel, BuiltInCalLabel());
        QCOMPARE(Captions(start.view), QStringList({"Range 1", "Range 2", "Range 3", "Range 4"}));
        for (int k = 0; k < CalRowCount; ++k) {
            QCOMPARE(start.state.CalTable.at(k), static_cast<float>(200 + 40 * k));
        }
        QCOMPARE(start.state.ActiveZero, 3400.0f);
    }

    // Whichever folder the program is started from, it uses the same file: the default file in
    // the data folder, or an earlier version's relative name resolved once against the folder
    // of the first start.
    void sameFileFromAnyFolder_data() {
        QTest::addColumn<QString>("lastOpened");
        QTest::addColumn<QString>("fixture");
        QTest::newRow("default file created") << ""
                                              << "";
        QTest::newRow("relative name stored") << "other.cal"
                                              << "other_names.cal";
    }
    void sameFileFromAnyFolder() {
        QFETCH(QString, lastOpened);
        QFETCH(QString, fixture);
        TestSettingsHome home;
        const QDir work(home.workPath());
        QVERIFY(work.mkdir(QStringLiteral("first")) && work.mkdir(QStringLiteral("second")));
        QVERIFY(QDir::setCurrent(work.filePath(QStringLiteral("first"))));
        QVERIFY(Place(fixture, lastOpened));
        QString used;
        {
            Start start;
            if (!lastOpened.isEmpty()) {
                start.Store(SettingKeys::LastOpened, lastOpened);
            }
            start.Run();
            used = start.state.CalFileName;
            QCOMPARE(start.Stored(SettingKeys::LastOpened), used);
        }
        QVERIFY(QFileInfo(used).isAbsolute());
        // Other names in the file in use, so the second start shows which file it read.
        QVERIFY(QFile::remove(used));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("other_names.cal")), used));

        QVERIFY(QDir::setCurrent(work.filePath(QStringLiteral("second"))));
        Start start;
        const StartupLoad load = start.Run();

        QCOMPARE(start.prompts.texts(), QStringList());
        QCOMPARE(load.attempts, 1);
        QCOMPARE(start.state.CalFileName, used);
        QCOMPARE(start.view.fileLabel, used);
        QCOMPARE(Captions(start.view), OtherNames);
        QVERIFY(QDir().isEmpty());
    }

    // An earlier version's Default.cal in the folder the program is started from moves to the
    // data folder once: copied, with one message naming both paths; the original stays as it is.
    void earlierDefaultFileCopiedOnce_data() {
        QTest::addColumn<QString>("lastOpened");
        QTest::addColumn<QString>("oldName");
        QTest::newRow("stored by name") << "Default.cal"
                                        << "Default.cal";
        QTest::newRow("nothing stored") << ""
                                        << "Default.cal";
        QTest::newRow("stored in lower case") << "default.cal"
                                              << "default.cal";
    }
    void earlierDefaultFileCopiedOnce() {
        QFETCH(QString, lastOpened);
        QFETCH(QString, oldName);
        TestSettingsHome home;
        QVERIFY(Place(QStringLiteral("other_names.cal"), oldName));
        const QString old = QDir::current().absoluteFilePath(oldName);
        const QByteArray measured = FileBytes(old);
        {
            Start start;
            if (!lastOpened.isEmpty()) {
                start.Store(SettingKeys::LastOpened, lastOpened);
            }
            const StartupLoad load = start.Run();
            QCOMPARE(start.prompts.texts(), QStringList{Copied(old, DefaultCalPath())});
            QCOMPARE(load.attempts, 1);
            QCOMPARE(FileBytes(DefaultCalPath()), measured);
            QCOMPARE(FileBytes(old), measured);
            QCOMPARE(start.state.CalFileName, DefaultCalPath());
            QCOMPARE(start.view.fileLabel, DefaultCalPath());
            QCOMPARE(start.Stored(SettingKeys::LastOpened), DefaultCalPath());
            QCOMPARE(Captions(start.view), OtherNames);
        }
        // What the earlier file holds now is not copied again.
        QVERIFY(QFile::remove(old));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("default.cal")), old));
        Start start;
        start.Run();
        QCOMPARE(start.prompts.texts(), QStringList());
        QCOMPARE(FileBytes(DefaultCalPath()), measured);
        QCOMPARE(Captions(start.view), OtherNames);
        QCOMPARE(FileBytes(old), FileBytes(Fixture(QStringLiteral("default.cal"))));
    }

    // The data folder's own Default.cal is used; one in the starting folder is left alone.
    void dataFolderDefaultFileWins() {
        TestSettingsHome home;
        QVERIFY(Place(QStringLiteral("default.cal"), DefaultCalPath()));
        QVERIFY(Place(QStringLiteral("other_names.cal"), QStringLiteral("Default.cal")));
        Start start;
        start.Store(SettingKeys::LastOpened, QStringLiteral("Default.cal"));

        start.Run();

        QCOMPARE(start.prompts.texts(), QStringList());
        QCOMPARE(start.state.CalFileName, DefaultCalPath());
        QCOMPARE(Captions(start.view), DefaultNames);
        QCOMPARE(FileBytes(DefaultCalPath()), FileBytes(Fixture(QStringLiteral("default.cal"))));
        QCOMPARE(FileBytes(QStringLiteral("Default.cal")),
                 FileBytes(Fixture(QStringLiteral("other_names.cal"))));
    }

    // A data folder the user may not write: every message names the file's full path and says
    // why. Run as a user without special rights, whom folder permissions bind.
    void readOnlyDataFolder_data() {
        QTest::addColumn<bool>("earlierFile");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing to copy") << false << true << "Permission denied";
        QTest::newRow("earlier Default.cal to copy") << true << true << "Permission denied";
        QTest::newRow("data folder cannot be created")
            << false << false << "the folder <folder> could not be created";
    }
    void readOnlyDataFolder() {
        QFETCH(bool, earlierFile);
        QFETCH(bool, folderExists);
        QFETCH(QString, reason);
        TestSettingsHome home;
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                         QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                         QFile::WriteOther | QFile::ExeOther;
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        for (const QString& folder : {home.configPath(), home.dataPath(), home.workPath()}) {
            QVERIFY(QFile::setPermissions(folder, all));
        }
        const QString folder = CalFolder();
        if (folderExists) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, readOnly));
        } else {
            QVERIFY(QFile::setPermissions(home.dataPath(), readOnly));
        }
        const QString old = QDir::current().absoluteFilePath(QStringLiteral("Default.cal"));
        if (earlierFile) {
            QVERIFY(Place(QStringLiteral("other_names.cal"), old));
        }
        // Qt's own words may surround the system's reason.
        const QString why =
            QStringLiteral("[^|]*") +
            QRegularExpression::escape(reason.replace(QStringLiteral("<folder>"), folder)) +
            QStringLiteral("[^|]*");
        const QRegularExpression expected(QRegularExpression::anchoredPattern(
            earlierFile
                ? QRegularExpression::escape(QStringLiteral("The calibration file %1 could not be "
                                                            "copied to %2 (")
                                                 .arg(old, DefaultCalPath())) +
                      why +
                      QRegularExpression::escape(QStringLiteral("); Wattline uses it where it is."))
                : QRegularExpression::escape(
                      QStringLiteral("The calibration file %1 was not found - creating a "
                                     "Default.cal%2|The default calibration file %1 could not be "
                                     "written (")
                          .arg(DefaultCalPath(), Advice)) +
                      why + QRegularExpression::escape(QStringLiteral(").") + BuiltInNote)));
        const QString label = earlierFile ? old : BuiltInCalLabel();

        const bool told = RunUnprivileged([&expected, &label] {
            Start start;
            start.Run();
            const QString texts = start.prompts.texts().join(QLatin1Char('|'));
            if (!expected.match(texts).hasMatch() || start.view.fileLabel != label) {
                qWarning().noquote() << "told:" << texts << "label:" << start.view.fileLabel;
                return false;
            }
            return true;
        });

        QVERIFY(QFile::setPermissions(folderExists ? folder : home.dataPath(), all));
        QVERIFY(told);
        QVERIFY(!QFile::exists(DefaultCalPath()));
        if (earlierFile) {
            QCOMPARE(FileBytes(old), FileBytes(Fixture(QStringLiteral("other_names.cal"))));
        }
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
                                    << "" << 3400.0f << 1800.0f << 40.0f << 1;
        QTest::newRow("cleared box") << "FullCalibration"
                                     << "0"
                                     << ""
                                     << ""
                                     << "" << 3400.0f << 1800.0f << 40.0f << 0;
        QTest::newRow("count not a number")
            << "ZerodBmRange2"
            << "abc"
            << ""
            << "" << heading + "ZerodBmRange2 holds \"abc\" - using 3400" << 3400.0f << 1800.0f
            << 40.0f << 0;
        QTest::newRow("empty count") << "Minus40dBmRange2"
                                     << ""
                                     << ""
                                     << "" << heading + "Minus40dBmRange2 holds \"\" - using 1800"
                                     << 3400.0f << 1800.0f << 40.0f << 0;
        QTest::newRow("box neither 0 nor 1")
            << "FullCalibration"
            << "2"
            << ""
            << "" << heading + "FullCalibration holds \"2\" - using 0" << 3400.0f << 1800.0f
            << 40.0f << 0;
        QTest::newRow("two bad keys, one message")
            << "Minus40dBmRange4"
            << "x1"
            << "FullCalibration"
            << "yes"
            << heading + "Minus40dBmRange4 holds \"x1\" - using 1800\r\n"
                         "FullCalibration holds \"yes\" - using 0"
            << 3400.0f << 1800.0f << 40.0f << 0;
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
        QVERIFY(Place(QStringLiteral("default.cal"), DefaultCalPath()));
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
        QCOMPARE(start.state.Minus40Counts.at(4), 1800.0f);
        QCOMPARE(start.view.fileLabel, DefaultCalPath());
    }
};

QTEST_GUILESS_MAIN(TestLoadSettings)
#include "test_loadsettings.moc"
